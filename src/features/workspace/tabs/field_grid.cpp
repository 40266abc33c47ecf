/*
 * Lays out one FieldCell per EXIF field in a grid of one, two or three columns, chosen by width. A
 * cell emits toggleRequested with its field and the wanted state, whether its body or its checkbox
 * is clicked. It shows the new tick only after its owner calls setTicked. The grid uses
 * height-for-width: heightForWidth works out the rows from the column count, and resizeEvent
 * places the cells on rounded column edges. When the grid's height doesn't match the one its width
 * needs, resizeEvent asks the layout for another pass.
 */
#include "features/workspace/tabs/field_grid.h"

#include "app/theme.h"

#include <QCheckBox>
#include <QEnterEvent>
#include <QPainter>
#include <QSignalBlocker>

namespace quilra {

namespace {

// cellPadding insets the checkbox from the left edge and the text from the right edge; checkGap
// separates checkbox and text.
constexpr int cellPadding = 8;
constexpr int checkGap = 6;
constexpr double cellRadius = 6;

} // namespace

FieldCell::FieldCell(ExifField field, QWidget* parent)
    : QAbstractButton(parent)
    , _field(field)
    , _check(new QCheckBox(this))
{
    setObjectName(QStringLiteral("fieldCell_") + exifFieldName(field));
    setAccessibleName(exifFieldLabel(field));
    setText(exifFieldLabel(field));
    setFont(QuilraTheme::font(13));
    setCursor(Qt::PointingHandCursor);
    _check->setObjectName(QStringLiteral("fieldCheck_") + exifFieldName(field));
    _check->setAccessibleName(exifFieldLabel(field));
    // The checkbox takes no focus, so keyboard focus stays on the cell and each field is one tab
    // stop.
    _check->setFocusPolicy(Qt::NoFocus);
    // A body click asks for the opposite of the shown tick, and a checkbox click passes its new
    // state. Neither changes _ticked; the owner must call setTicked.
    connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT toggleRequested(_field, !_ticked); });
    connect(_check, &QCheckBox::clicked, this, [this](bool checked) { Q_EMIT toggleRequested(_field, checked); });
}

void FieldCell::setTicked(bool ticked)
{
    // The checkbox's signals are blocked while it is set to the given state, and it is set only
    // when it differs.
    _ticked = ticked;
    if (_check->isChecked() != ticked) {
        const QSignalBlocker quiet(_check);
        _check->setChecked(ticked);
    }
}

void FieldCell::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    const QSize box = _check->sizeHint();
    // The checkbox gets its preferred size, is left-inset by cellPadding and is centred
    // vertically.
    _check->setGeometry(cellPadding, (height() - box.height()) / 2, box.width(), box.height());
}

void FieldCell::enterEvent(QEnterEvent* event)
{
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FieldCell::leaveEvent(QEvent* event)
{
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void FieldCell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF cell = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QuilraTheme::hairline(), 1));
    // A ticked cell gets a 10% gold wash. Otherwise a 5% text wash shows while hovered or pressed,
    // and the cell is transparent the rest of the time.
    p.setBrush(_ticked ? QuilraTheme::withOpacity(ThemeRole::Gold, 0.10)
                       : (_hovered || isDown() ? QuilraTheme::withOpacity(ThemeRole::Text, 0.05) : QColor(Qt::transparent)));
    p.drawRoundedRect(cell, cellRadius, cellRadius);

    // Text starts after the checkbox plus the gap. Its width is clamped at zero so a very narrow
    // cell never gets a negative rectangle.
    const int left = _check->geometry().right() + 1 + checkGap;
    const QRect textRect(left, 0, std::max(0, width() - left - cellPadding), height());
    p.setFont(font());
    p.setPen(_ticked ? QuilraTheme::text() : QuilraTheme::muted());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}

FieldGrid::FieldGrid(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("fieldGrid"));
    // Not Fixed: a fixed height would be taken from sizeHint() at its nominal width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (ExifField field : allExifFields())
        _cells.push_back(new FieldCell(field, this));
}

int FieldGrid::columnsFor(int width)
{
    // For example, a width of 600 gives 2 columns, 900 or more gives 3 and anything under 560
    // gives 1.
    return width >= 900 ? 3 : width >= 560 ? 2 : 1;
}

int FieldGrid::heightForWidth(int width) const
{
    const int columns = columnsFor(width);
    // Rounds up, so 10 cells in 3 columns make 4 rows. The height is then 4 × rowHeight plus 3 ×
    // rowGap.
    const int rows = (int(_cells.size()) + columns - 1) / columns;
    return rows * rowHeight + std::max(0, rows - 1) * rowGap;
}

QSize FieldGrid::sizeHint() const
{
    return {300, heightForWidth(width())};
}

// The height comes from heightForWidth; a minimum from the current width would hold a
// widened grid at the height of its narrower layout.
QSize FieldGrid::minimumSizeHint() const
{
    return {0, 0};
}

void FieldGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int columns = this->columns();
    // The width left after the gaps between columns is shared equally, so a cell may be a
    // fractional number of pixels wide.
    const double cellWidth = (width() - (columns - 1) * columnGap) / double(columns);
    for (std::size_t i = 0; i < _cells.size(); ++i) {
        const int row = int(i) / columns;
        const int column = int(i) % columns;
        // Each edge is rounded from its exact position, so neighbouring cells keep the same gap
        // without rounding errors piling up across a row.
        const int left = int(std::lround(column * (cellWidth + columnGap)));
        const int right = int(std::lround(column * (cellWidth + columnGap) + cellWidth));
        _cells[i]->setGeometry(left, row * (rowHeight + rowGap), right - left, rowHeight);
    }
    // After a width change that alters the column count, updateGeometry makes the parent layout
    // ask heightForWidth again.
    if (height() != heightForWidth(width()))
        updateGeometry();
}

} // namespace quilra
