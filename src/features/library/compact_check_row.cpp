/*
 * Draws one menu row by hand: a tint on hover or keyboard focus, a gold check in a fixed left slot
 * for the current choice, then the text in a font whose weight follows that choice. The
 * constructor goes through setCurrent so that the font is set on the same path as later changes.
 * The size hint always measures the semibold font, so the width never depends on which row is
 * current. A left release inside the row, or Return, Enter or Space, emits chosen().
 */
#include "features/library/compact_check_row.h"

#include "app/theme.h"
#include "widgets/focus_ring.h"
#include "widgets/icons.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace quilra {

namespace {
// The row runs left to right: padding, check slot, gap, then text. The text therefore starts at 12
// + 18 + 8 = 38, and the right padding counts only in the size hint.
constexpr int leftPadding = 12;
constexpr int slot = 18;
constexpr int gap = 8;
constexpr int rightPadding = 20;
} // namespace

CompactCheckRow::CompactCheckRow(bool current, const QString& text, QWidget* parent)
    : QWidget(parent), _current(!current), _text(text)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(rowHeight);
    setAccessibleName(text);
    setCurrent(current);
}

void CompactCheckRow::setCurrent(bool current)
{
    if (current == _current)
        return;
    _current = current;
    setFont(QuilraTheme::font(13, current ? QFont::DemiBold : QFont::Normal));
    updateGeometry();
    update();
}

QSize CompactCheckRow::sizeHint() const
{
    // Measured semibold so that the menu keeps its width when the current choice moves.
    const QFontMetrics bold(QuilraTheme::font(13, QFont::DemiBold));
    return {leftPadding + slot + gap + bold.horizontalAdvance(_text) + rightPadding, rowHeight};
}

void CompactCheckRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (underMouse() || FocusRings::hasKeyboardFocus(this))
        p.fillRect(rect(), QuilraTheme::withOpacity(ThemeRole::Text, 0.08));
    if (_current) {
        const QPixmap check = quilraIconPixmap(QStringLiteral("check"), slot, ThemeRole::Gold, IconStyle::Outlined,
                                               devicePixelRatioF());
        // The check is centred vertically: with rowHeight 32 and slot 18 it is drawn at y = 7.
        p.drawPixmap(QPoint(leftPadding, (height() - slot) / 2), check);
    }
    p.setPen(QuilraTheme::text());
    p.setFont(font());
    p.drawText(QRect(leftPadding + slot + gap, 0, width() - leftPadding - slot - gap, height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, _text);
}

void CompactCheckRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a release that is still inside the row counts, so pressing and then dragging off the
    // row chooses nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT chosen();
}

void CompactCheckRow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT chosen();
        return;
    }
    // Every other key is handed to QWidget's default handling.
    QWidget::keyPressEvent(event);
}

} // namespace quilra
