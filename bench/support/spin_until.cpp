/*
 * Polls `done` between event-loop slices, so the deadline may be overshot by up to one slice, and
 * checks `done` once more after the loop.
 */
#include "support/spin_until.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace quilra::bench {

bool spinUntil(const std::function<bool()>& done, int timeoutMs, int sliceMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, sliceMs);
    return done();
}

} // namespace quilra::bench
