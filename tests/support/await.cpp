/*
 * Pumps the Qt event loop for tests. runUntil processes events in rounds of up to 10 ms, flushing
 * deferred deletions after each round, until the predicate holds or the time-out passes. spinFor
 * simply pumps events for a fixed span.
 */
#include "support/await.h"

#include <QCoreApplication>
#include <QThread>

namespace quilra::test {

bool runUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout)
{
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        // After the time-out, pred is checked once more, so work finished in the last round still
        // counts.
        if (clock.elapsed() >= timeout.count())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

void spinFor(std::chrono::milliseconds duration)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < duration.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

} // namespace quilra::test
