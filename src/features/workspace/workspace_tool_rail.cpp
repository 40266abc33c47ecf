/*
 * Draws the workspace's tool rail: one button cell per tool in equal-width columns, and a rounded
 * gold highlight behind the open tool's cell. `ToolRail` builds the cells from `workspaceTools`
 * and re-emits each cell's click as `toolTapped` with the tool id. `setSelected` marks the cells
 * and restarts a single 0-to-1 animation. Both `highlightRect` and `paintEvent` read that
 * animation to blend a position, in cell units, and an opacity between their from and to values.
 */
#include "features/workspace/workspace_tool_rail.h"

#include "app/theme.h"
#include "features/workspace/workspace_tools.h"
#include "widgets/focus_ring.h"
#include "widgets/icons.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace quilra {

ToolRailCell::ToolRailCell(int id, QWidget* parent) : QAbstractButton(parent), _id(id)
{
    setObjectName(QStringLiteral("toolRailCell%1").arg(id));
    setText(toolLabel(id));
    setToolTip(toolLabel(id));
    setAccessibleName(toolLabel(id));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setProperty(FocusRings::ringRadius, 10);
}

void ToolRailCell::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    update();
}

void ToolRailCell::setSizes(double iconSize, double labelSize)
{
    if (iconSize == _iconSize && labelSize == _labelSize)
        return;
    _iconSize = iconSize;
    _labelSize = labelSize;
    update();
}

void ToolRailCell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The icon size is cut to whole pixels; the icon, a 4-pixel gap and one label line are
    // centered together vertically.
    const int icon = int(_iconSize);
    QFont font = QuilraTheme::font(_labelSize, _selected ? QFont::DemiBold : QFont::Medium);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.15);
    const QFontMetricsF metrics(font);
    constexpr double gap = 4;
    const double total = icon + gap + metrics.height();
    const double top = (height() - total) / 2;
    // The icon is looked up with `_id` as an index into `workspaceTools`; `at()` throws for an id
    // outside 0..5.
    const QPixmap pixmap = quilraIconPixmap(QString::fromLatin1(workspaceTools.at(std::size_t(_id)).icon), icon,
                                            _selected ? ThemeRole::Gold : ThemeRole::Muted, IconStyle::Outlined,
                                            devicePixelRatioF());
    p.drawPixmap(QPointF((width() - icon) / 2.0, top), pixmap);
    p.setFont(font);
    p.setPen(_selected ? QuilraTheme::text() : QuilraTheme::muted());
    // The label is inset 2 pixels on each side and elided with an ellipsis when it is wider than
    // that.
    const QRectF labelRect(2, top + icon + gap, width() - 4, metrics.height());
    p.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop,
               metrics.elidedText(text(), Qt::ElideRight, labelRect.width()));
}

ToolRail::ToolRail(QWidget* parent) : QWidget(parent), _motion(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("toolRail"));
    for (const WorkspaceTool& tool : workspaceTools) {
        auto* c = new ToolRailCell(tool.id, this);
        _cells.at(std::size_t(tool.id)) = c;
        connect(c, &QAbstractButton::clicked, this, [this, id = tool.id] { Q_EMIT toolTapped(id); });
    }
    _motion->setStartValue(0.0);
    _motion->setEndValue(1.0);
    _motion->setDuration(highlightMs);
    _motion->setEasingCurve(QEasingCurve::OutCubic);
    connect(_motion, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void ToolRail::setSelected(std::optional<int> id)
{
    if (id == _selected)
        return;
    // Start from wherever the highlight is now, so a quick second tap does not jump.
    const double t = _motion->state() == QAbstractAnimation::Running ? _motion->currentValue().toDouble() : 1.0;
    const double position = _fromPosition + (_toPosition - _fromPosition) * t;
    const double opacity = _fromOpacity + (_toOpacity - _fromOpacity) * t;
    // A highlight that was fully faded out has nowhere to glide from, so it appears at the new
    // cell and only fades in; e.g. going from no tool to tool 3, the position stays 3 and the
    // opacity goes 0 to 1.
    _fromPosition = opacity > 0 ? position : double(id.value_or(0));
    _fromOpacity = opacity;
    // Closing the tool keeps the current position, so the highlight only fades out in place.
    _toPosition = id ? double(*id) : _fromPosition;
    _toOpacity = id ? 1.0 : 0.0;
    if (_selected)
        cell(*_selected)->setSelected(false);
    _selected = id;
    if (_selected)
        cell(*_selected)->setSelected(true);
    // Restarting from 0 makes the new from/to pair take effect at once.
    _motion->stop();
    _motion->start();
}

void ToolRail::setSizes(double iconSize, double labelSize)
{
    for (ToolRailCell* c : _cells)
        c->setSizes(iconSize, labelSize);
}

QRectF ToolRail::cellHighlight(double position) const
{
    // Worked example: a 600-pixel rail gives 100-pixel cells and an 88-pixel highlight, 6 pixels
    // in from each side. Wide cells cap the highlight at 120 pixels, centered. A fractional
    // position places it between cells during the glide.
    const double cellWidth = width() / double(_cells.size());
    const double w = std::min(cellWidth - 12, 120.0);
    return QRectF(position * cellWidth + (cellWidth - w) / 2, 6, w, height() - 11);
}

double ToolRail::highlightOpacity() const
{
    // When the animation is not running, t is 1, so the to values hold.
    const double t = _motion->state() == QAbstractAnimation::Running ? _motion->currentValue().toDouble() : 1.0;
    return _fromOpacity + (_toOpacity - _fromOpacity) * t;
}

QRectF ToolRail::highlightRect() const
{
    if (highlightOpacity() <= 0)
        return QRectF();
    const double t = _motion->state() == QAbstractAnimation::Running ? _motion->currentValue().toDouble() : 1.0;
    return cellHighlight(_fromPosition + (_toPosition - _fromPosition) * t);
}

void ToolRail::resizeEvent(QResizeEvent*)
{
    const int n = int(_cells.size());
    for (int i = 0; i < n; ++i) {
        // Integer edges from i*width/n spread the leftover pixels, so the cells tile the width
        // without gaps; e.g. 601 pixels over 6 cells gives edges 0, 100, 200, 300, 400, 500, 601.
        // The cells start at y=1, below the hairline.
        const int left = width() * i / n;
        const int right = width() * (i + 1) / n;
        _cells.at(std::size_t(i))->setGeometry(left, 1, right - left, height() - 1);
    }
}

void ToolRail::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QuilraTheme::panel());
    p.fillRect(QRectF(0, 0, width(), 1), QuilraTheme::hairline());
    const QRectF r = highlightRect();
    if (!r.isEmpty()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // At full opacity the fill is 14% gold, scaled by the highlight's current opacity while it
        // fades.
        p.setBrush(QuilraTheme::withOpacity(ThemeRole::Gold, 0.14 * highlightOpacity()));
        p.drawRoundedRect(r, 12, 12);
    }
}

} // namespace quilra
