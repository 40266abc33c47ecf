/*
 * Holds the registry that state definitions fill through registerState during static
 * initialisation, plus helpers for capturing them: a grab that paints each visible child dialog
 * centred over its window, and waitUntil, which polls a predicate while running the event loop
 * until it holds or a deadline passes.
 */
#include "screen_states.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPainter>
#include <QDeadlineTimer>
#include <QThread>

namespace quilra::screens {

namespace {
// A function-local static, so registrations made during static initialisation never reach an
// unconstructed vector.
std::vector<ScreenState>& states()
{
    static std::vector<ScreenState> all;
    return all;
}
} // namespace

bool registerState(ScreenState state)
{
    states().push_back(std::move(state));
    return true;
}

const std::vector<ScreenState>& registeredStates() { return states(); }

std::vector<QSize> screenSizes() { return {QSize(1366, 860), QSize(1000, 800), QSize(700, 900)}; }

QImage grabWithDialogs(QWidget* window)
{
    QImage picture = window->grab().toImage();
    QPainter p(&picture);
    const qreal dpr = picture.devicePixelRatio();
    for (QDialog* dialog : window->findChildren<QDialog*>()) {
        if (!dialog->isVisible())
            continue;
        const QImage shot = dialog->grab().toImage();
        const QSizeF logical = QSizeF(shot.size()) / shot.devicePixelRatio();
        // Centres in logical pixels: a 400×300 dialog on a 1366×860 window lands at (483, 280).
        const QPointF at((picture.width() / dpr - logical.width()) / 2, (picture.height() / dpr - logical.height()) / 2);
        p.drawImage(QRectF(at, logical), shot);
    }
    return picture;
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Events run for up to 20 ms per pass, with a 2 ms sleep between checks.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

} // namespace quilra::screens
