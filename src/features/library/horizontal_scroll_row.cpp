/*
 * Turns a QScrollArea into a bare sideways strip with no frame, no scroll bars and no focus, over
 * a transparent viewport. Its wheel handler maps wheel and touchpad motion onto the hidden
 * horizontal bar.
 */
#include "features/library/horizontal_scroll_row.h"

#include <QScrollBar>
#include <QWheelEvent>

namespace quilra {

HorizontalScrollRow::HorizontalScrollRow(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
}

void HorizontalScrollRow::setRow(QWidget* row)
{
    setWidget(row);
    row->setAutoFillBackground(false); // setWidget turns it on
}

void HorizontalScrollRow::scrollToEnd()
{
    horizontalScrollBar()->setValue(horizontalScrollBar()->maximum());
}

void HorizontalScrollRow::wheelEvent(QWheelEvent* event)
{
    QScrollBar* bar = horizontalScrollBar();
    // When the content fits, the maximum is 0, so the event is ignored and passes on to the
    // parent, which can still scroll.
    if (bar->maximum() <= 0) {
        event->ignore();
        return;
    }
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    int delta = 0;
    // Touchpads give pixels, used as they are. A wheel gives eighths of a degree, halved, so one
    // 120 notch moves 60 pixels. Vertical motion stands in when there is no horizontal motion.
    if (!pixels.isNull())
        delta = pixels.x() != 0 ? pixels.x() : pixels.y();
    else
        delta = (angle.x() != 0 ? angle.x() : angle.y()) / 2;
    bar->setValue(bar->value() - delta);
    event->accept();
}

} // namespace quilra
