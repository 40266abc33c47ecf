/*
 * Backs the system timer factory with Qt: each created timer wraps a single-shot, precise QTimer
 * and holds the callback of its latest start until it fires or is cancelled.
 */
#include "platform/async/timer_seam.h"

#include <QTimer>

namespace quilra {

namespace {

class QtOneShotTimer final : public OneShotTimer {
public:
    QtOneShotTimer()
    {
        _timer.setSingleShot(true);
        _timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&_timer, &QTimer::timeout, [this]() {
            // The callback is moved out and cleared before it is called, so a shot fires once, and
            // a callback that starts the timer again keeps the new callback it gave.
            auto fire = std::move(_fire);
            _fire = nullptr;
            if (fire)
                fire();
        });
    }

    void start(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        _fire = std::move(fire);
        _timer.start(delay);
    }

    void cancel() override
    {
        _timer.stop();
        _fire = nullptr;
    }

    bool isActive() const override { return _timer.isActive(); }

private:
    QTimer _timer;
    std::function<void()> _fire;
};

class QtTimerFactory final : public TimerFactory {
public:
    std::unique_ptr<OneShotTimer> createTimer() override { return std::make_unique<QtOneShotTimer>(); }
};

} // namespace

TimerFactory& TimerFactory::system()
{
    static QtTimerFactory factory;
    return factory;
}

} // namespace quilra
