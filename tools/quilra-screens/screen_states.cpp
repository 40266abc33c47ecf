#include "screen_states.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace quilra::screens {

namespace {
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

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

} // namespace quilra::screens
