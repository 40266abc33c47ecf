/*
 * A fake clock for tests: each timer it creates registers itself in the clock's list, start
 * records a due time and a start sequence, and advance repeatedly fires the earliest active timer
 * due by the target. Whichever of clock and timer is destroyed first detaches from the other.
 */
#include "support/manual_clock.h"

#include <algorithm>
#include <functional>

namespace quilra::test {

class ManualClock::Timer final : public OneShotTimer {
public:
    explicit Timer(ManualClock* clock) : _clock(clock) { _clock->_timers.push_back(this); }
    ~Timer() override
    {
        if (_clock)
            std::erase(_clock->_timers, this);
    }

    void start(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        if (!_clock)
            return;
        _fire = std::move(fire);
        _due = _clock->_now + std::max(delay, std::chrono::milliseconds(0));
        _sequence = ++_clock->_sequence;
        _active = true;
    }

    void cancel() override
    {
        _active = false;
        _fire = nullptr;
    }

    bool isActive() const override { return _active; }

    ManualClock* _clock;
    std::function<void()> _fire;
    std::chrono::milliseconds _due{0};
    std::uint64_t _sequence = 0;
    bool _active = false;
};

ManualClock::~ManualClock()
{
    for (Timer* t : _timers)
        t->_clock = nullptr;
}

std::unique_ptr<OneShotTimer> ManualClock::createTimer()
{
    return std::make_unique<Timer>(this);
}

void ManualClock::advance(std::chrono::milliseconds by)
{
    const auto target = _now + by;
    for (;;) {
        Timer* next = nullptr;
        for (Timer* t : _timers) {
            if (!t->_active || t->_due > target)
                continue;
            // Ties on due time go to the lower sequence, so of two timers due at 10 ms the one
            // started first fires first.
            if (!next || t->_due < next->_due || (t->_due == next->_due && t->_sequence < next->_sequence))
                next = t;
        }
        if (!next)
            break;
        _now = std::max(_now, next->_due);
        next->_active = false;
        // The callback is moved out and the timer marked inactive before it runs, so the callback
        // can restart its own timer without the new start being wiped afterwards.
        auto fire = std::move(next->_fire);
        next->_fire = nullptr;
        if (fire)
            fire(); // may start or cancel timers, including this one
    }
    _now = target;
}

int ManualClock::pendingCount() const
{
    return static_cast<int>(std::count_if(_timers.begin(), _timers.end(), [](Timer* t) { return t->_active; }));
}

} // namespace quilra::test
