/*
 * Builds the viewer's EXIF side pane. viewerExifRows turns stored fields into label–value pairs,
 * and setContent shows a spinner, an empty note or a scrolled list of those rows. Row widgets are
 * rebuilt only when the rows differ from the last set. The path label is re-fitted to two lines
 * whenever the path or the pane width changes.
 */
#include "features/library/viewer_exif_pane.h"

#include "app/theme.h"
#include "domain/exif_field.h"
#include "widgets/spinner.h"
#include "widgets/themed_parts.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

namespace quilra {

std::vector<ExifRow> viewerExifRows(const ExifData& data)
{
    std::vector<ExifRow> rows;
    // Rows follow the order of allExifFields. Missing fields and fields holding only white space
    // are skipped, but a kept value is not trimmed.
    for (ExifField f : allExifFields()) {
        const std::optional<QString>& value = data.field(f);
        if (!value || value->trimmed().isEmpty())
            continue;
        rows.emplace_back(exifFieldLabel(f), *value);
    }
    return rows;
}

namespace {

// Keeps this file's argument order (size, weight, role); themedLabel takes the role before the
// weight.
QLabel* label(const QString& text, double px, QFont::Weight weight, ThemeRole role, QWidget* parent)
{
    return themedLabel(text, px, role, weight, parent);
}

// At most two lines of `text` in `width`, the second cut with an ellipsis.
QString twoLines(const QString& text, const QFont& font, int width)
{
    // With no usable width yet, as before the first layout, the path is left whole.
    if (width <= 0)
        return text;
    const QFontMetrics fm(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    // Lays out only the first line at `width` to learn where it breaks; everything after goes on a
    // second line cut at the right. For example, a path that breaks after 40 characters keeps
    // those 40, then a newline, then the rest with an ellipsis.
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return text;
    }
    first.setLineWidth(width);
    const int firstEnd = first.textStart() + first.textLength();
    layout.endLayout();
    // Text that fits on one line is returned unchanged.
    if (firstEnd >= text.size())
        return text;
    return text.left(firstEnd) + QLatin1Char('\n') + fm.elidedText(text.mid(firstEnd), Qt::ElideRight, width);
}

} // namespace

ViewerExifPane::ViewerExifPane(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("viewerExifPane"));
    setFixedWidth(paneWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(17, 16, 16, 16);
    layout->setSpacing(8);
    auto* title = label(QStringLiteral("Fields"), 15, QFont::DemiBold, ThemeRole::Text, this);
    title->setObjectName(QStringLiteral("viewerExifTitle"));
    layout->addWidget(title);
    _pathLabel = label(QString(), 11, QFont::Normal, ThemeRole::Muted, this);
    _pathLabel->setObjectName(QStringLiteral("viewerExifPath"));
    layout->addWidget(_pathLabel);
    layout->addWidget(hairlineDivider(Qt::Horizontal, this));

    _spinner = new Spinner(22, this);
    _spinner->setObjectName(QStringLiteral("viewerExifSpinner"));
    layout->addWidget(_spinner, 0, Qt::AlignHCenter | Qt::AlignTop);
    _empty = label(QStringLiteral("No EXIF fields found for this file."), 13, QFont::Normal, ThemeRole::Muted, this);
    _empty->setObjectName(QStringLiteral("viewerExifEmpty"));
    _empty->setWordWrap(true);
    layout->addWidget(_empty);

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("viewerExifRows"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setFocusPolicy(Qt::NoFocus);
    _list = new QWidget;
    _list->setAutoFillBackground(false);
    _listLayout = new QVBoxLayout(_list);
    _listLayout->setContentsMargins(0, 0, 0, 0);
    _listLayout->setSpacing(10);
    // The stretch stays as the last item: rows are inserted before it, and the clearing loop in
    // setContent leaves it in place.
    _listLayout->addStretch();
    _scroll->setWidget(_list);
    _scroll->viewport()->setAutoFillBackground(false);
    // Makes the scroll area, its viewport and the list transparent so the pane's black fill shows
    // through.
    _scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    layout->addWidget(_scroll, 1);
    layout->addStretch(0);
    // Starts in the empty state with no path. _first lets this first call record the loading flag
    // even though the rows are equal.
    setContent(false, {}, QString());
}

void ViewerExifPane::setContent(bool loading, const std::vector<ExifRow>& rows, const QString& path)
{
    // Re-fits only when the path changes; width changes come through resizeEvent.
    if (path != _path) {
        _path = path;
        _elidePath();
    }
    _spinner->setVisible(loading);
    _empty->setVisible(!loading && rows.empty());
    _scroll->setVisible(!loading && !rows.empty());
    // Visibility is set on every call, but when neither the rows nor the loading flag changed
    // since an earlier call, the stored state is left as it is.
    if (!_first && rows == _rows && loading == _loading)
        return;
    _first = false;
    _loading = loading;
    // Rows equal to the shown ones keep their widgets; only the loading flag changed.
    if (rows == _rows)
        return;
    _rows = rows;
    // Deletes every row widget and its layout item, but stops at a count of 1 so the trailing
    // stretch survives.
    while (_listLayout->count() > 1) {
        QLayoutItem* item = _listLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    int at = 0;
    for (const ExifRow& row : _rows) {
        auto* box = new QWidget(_list);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        auto* name = label(row.first.toUpper(), 10, QFont::DemiBold, ThemeRole::Muted, box);
        auto* value = label(row.second, 13, QFont::Normal, ThemeRole::Text, box);
        value->setWordWrap(true);
        v->addWidget(name);
        v->addWidget(value);
        // `at` counts up from 0 so the rows keep their order ahead of the stretch.
        _listLayout->insertWidget(at++, box);
    }
}

void ViewerExifPane::_elidePath()
{
    // 33 is the layout's left and right margins (17 + 16), which gives the width the label
    // actually has.
    const int width = this->width() - 33;
    _pathLabel->setText(twoLines(_path, _pathLabel->font(), width));
    _pathLabel->setToolTip(_path);
}

void ViewerExifPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _elidePath();
}

void ViewerExifPane::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A black fill with a one-pixel hairline down the left edge as the pane's border.
    p.fillRect(rect(), Qt::black);
    p.fillRect(QRect(0, 0, 1, height()), QuilraTheme::hairline());
}

} // namespace quilra
