#pragma once

#include "platform/async/timer_seam.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace quilra::test {

// A timer factory whose time moves only when the test says so. Timers fire in order of
// their due time (ties in the order they were started), each at most once per start.
class ManualClock final : public TimerFactory {
public:
    ManualClock() = default;
    ~ManualClock() override;

    std::unique_ptr<OneShotTimer> createTimer() override;

    std::chrono::milliseconds now() const { return _now; }
    // Moves time forward by `by`, firing every timer that falls due on the way, at its own time.
    void advance(std::chrono::milliseconds by);
    int pendingCount() const;

private:
    class Timer;
    friend class Timer;

    std::chrono::milliseconds _now{0};
    std::uint64_t _sequence = 0;
    std::vector<Timer*> _timers;
};

} // namespace quilra::test
