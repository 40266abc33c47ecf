#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace quilra {

// A one-shot timer. Starting it again replaces the pending shot; it fires at most once
// per start, on the thread that owns it.
class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;
    virtual void start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

// Makes the timers of controllers; production uses QTimer, tests a manual clock.
class TimerFactory {
public:
    virtual ~TimerFactory() = default;
    virtual std::unique_ptr<OneShotTimer> createTimer() = 0;

    // Single-shot QTimers on the calling thread's event loop.
    static TimerFactory& system();
};

} // namespace quilra
