/*
 * Keeps a horizontal strip of photo chips in step with the WorkspaceController. Filmstrip::sync
 * hands the controller's photo list and current index to FilmstripModel::sync. That method chooses
 * between no structural signal, a row insertion or a reset, then announces the selection change on
 * the old and new rows. FilmstripChipDelegate sizes each chip from its name and paints it from the
 * display and selected roles. Clicks go back to the controller as a photo selection, and wheel
 * input is remapped to horizontal scrolling.
 */
#include "features/workspace/filmstrip.h"

#include "app/theme.h"
#include "features/workspace/workspace_controller.h"

#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace quilra {

namespace {

QFont chipFont(bool selected)
{
    return QuilraTheme::font(12.5, selected ? QFont::DemiBold : QFont::Medium);
}

constexpr int chipPaddingX = 12;
constexpr int chipGap = 6;

} // namespace

FilmstripModel::FilmstripModel(QObject* parent) : QAbstractListModel(parent) {}

int FilmstripModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : int(_photos.size());
}

QVariant FilmstripModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(_photos.size()))
        return {};
    // The tooltip carries the full name, because the chip's text may be elided.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return _photos[std::size_t(index.row())]->name;
    if (role == selectedRole)
        return index.row() == _current;
    return {};
}

void FilmstripModel::sync(const PhotoList& photos, int current)
{
    // Comparing shared_ptr elements compares the objects they point to by identity, so a list of
    // the same PhotoItems counts as unchanged even if their contents differ.
    const bool same = photos.size() == _photos.size() && std::equal(photos.begin(), photos.end(), _photos.begin());
    if (!same) {
        // An append is only a longer list whose start is exactly the old list. For example, old
        // [a, b] and new [a, b, c, d] insert rows 2 to 3.
        const bool append = photos.size() > _photos.size()
                            && std::equal(_photos.begin(), _photos.end(), photos.begin());
        if (append) {
            beginInsertRows(QModelIndex(), int(_photos.size()), int(photos.size()) - 1);
            _photos = photos;
            endInsertRows();
        } else {
            beginResetModel();
            _photos = photos;
            // The current row is set inside the reset, so views read the new value when they
            // rebuild, and no separate dataChanged is needed.
            _current = current;
            endResetModel();
            return;
        }
    }
    // After an append or no change, only the previous and new current rows are repainted. The
    // bounds checks skip -1 and rows that no longer exist.
    if (current != _current) {
        const int old = _current;
        _current = current;
        if (old >= 0 && old < rowCount())
            Q_EMIT dataChanged(index(old), index(old), {selectedRole});
        if (current >= 0 && current < rowCount())
            Q_EMIT dataChanged(index(current), index(current), {selectedRole});
    }
}

void FilmstripChipDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool selected = index.data(FilmstripModel::selectedRole).toBool();
    // The vertical insets centre a chipHeight-tall pill in the item's rect, and the right inset
    // leaves chipGap between chips. The half-pixel insets keep the 1-pixel outline on pixel
    // centres: for a 52-high item this gives 10.5 at the top and bottom and a 31-high chip.
    const QRectF chip = QRectF(option.rect).adjusted(0.5, (option.rect.height() - chipHeight) / 2.0 + 0.5, -chipGap - 0.5,
                                                     -(option.rect.height() - chipHeight) / 2.0 - 0.5);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (selected) {
        p->setPen(QPen(QuilraTheme::withOpacity(ThemeRole::Gold, 0.55), 1));
        p->setBrush(QuilraTheme::withOpacity(ThemeRole::Gold, 0.22));
    } else {
        const bool hover = option.state.testFlag(QStyle::State_MouseOver);
        p->setPen(QPen(QuilraTheme::hairline(), 1));
        p->setBrush(QuilraTheme::withOpacity(ThemeRole::Raised, hover ? 1.0 : 0.7));
    }
    // A corner radius of half the height makes both ends fully round.
    p->drawRoundedRect(chip, chip.height() / 2, chip.height() / 2);
    const QFont font = chipFont(selected);
    p->setFont(font);
    p->setPen(selected ? QuilraTheme::text() : QuilraTheme::muted());
    const QRectF textRect = chip.adjusted(chipPaddingX, 0, -chipPaddingX, 0);
    const QString name = index.data(Qt::DisplayRole).toString();
    p->drawText(textRect, Qt::AlignCenter, QFontMetricsF(font).elidedText(name, Qt::ElideRight, textRect.width()));
    p->restore();
}

QSize FilmstripChipDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // Measured in the semi-bold face, so a chip keeps its width when it becomes the current one.
    const QFontMetrics metrics(chipFont(true));
    const int text = metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString());
    // A 100-pixel name gives min(100 + 24 + 2, 220) + 6 = 132. Long names are capped at 226 and
    // are elided when painted.
    const int width = std::min(text + 2 * chipPaddingX + 2, maxChipWidth) + chipGap;
    return QSize(width, Filmstrip::stripHeight);
}

Filmstrip::Filmstrip(WorkspaceController& controller, QWidget* parent)
    : QListView(parent), _controller(controller), _model(new FilmstripModel(this))
{
    setObjectName(QStringLiteral("filmstrip"));
    setModel(_model);
    setItemDelegate(new FilmstripChipDelegate(this));
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setMovement(QListView::Static);
    setResizeMode(QListView::Fixed);
    // Batched layout places items 256 at a time, so a long list does not stall the first layout.
    setLayoutMode(QListView::Batched);
    setBatchSize(256);
    // The view's own selection is off; the current-photo look comes from selectedRole alone.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setFixedHeight(stripHeight);
    setViewportMargins(0, 0, 0, 0);
    setSpacing(0);
    setContentsMargins(0, 0, 0, 0);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView#filmstrip { background: %1; padding-left: 10px; }")
                      .arg(QuilraTheme::panel().name(QColor::HexArgb)));

    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        // The click also fires for the current photo, and the controller is asked to select it
        // again.
        if (index.isValid())
            _controller.run(_controller.selectPhoto(index.row()), "Could not show the photo");
    });
}

void Filmstrip::sync()
{
    // The current value is read before syncing, so the strip scrolls only when the current photo
    // changes to a valid row.
    const int before = _model->current();
    _model->sync(_controller.photos(), _controller.photos().empty() ? -1 : _controller.index());
    if (_model->current() != before && _model->current() >= 0)
        scrollTo(_model->index(_model->current()));
}

void Filmstrip::wheelEvent(QWheelEvent* event)
{
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    int delta = 0;
    // A touchpad's pixel delta takes its larger axis as is. A wheel's angle delta is halved, so
    // one 120-unit notch scrolls 60 pixels.
    if (!pixels.isNull())
        delta = std::abs(pixels.x()) > std::abs(pixels.y()) ? pixels.x() : pixels.y();
    else
        delta = (std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y()) / 2;
    // The delta is subtracted, so scrolling up or swiping towards positive moves the strip back
    // towards its start.
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta);
    event->accept();
}

void Filmstrip::paintEvent(QPaintEvent* event)
{
    // The temporary painter ends with this statement, before the list view opens its own painter
    // on the same viewport. The fill is needed because the viewport does not fill its own
    // background.
    QPainter(viewport()).fillRect(viewport()->rect(), QuilraTheme::panel());
    QListView::paintEvent(event);
}

} // namespace quilra
