#include "platform/async/row_wave.h"

#include "platform/async/worker_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace quilra {

namespace {

// Ahead of the producer's own kernels (a decoder's), so that the rows it has made go on
// before it makes more.
constexpr int waveTaskPriority = 1;

} // namespace

struct RowWave::Shared {
    struct Stage {
        RowStage stage;
        int bands = 0;
        int offered = 0;   // bands from the top made ready so far
        int started = 0;   // bands from the top whose start has returned (stages with a start)
        std::deque<int> ready; // offered and not taken yet
        std::vector<char> done;
        int donePrefix = 0; // bands from the top that are done
        int rowsDone = 0;

        int top(int band) const { return band * stage.bandRows; }
    };

    int height = 0;
    int window = 0;
    std::vector<Stage> stages;
    mutable std::mutex mutex;
    std::condition_variable changed;
    int rowsIn = 0;
    int running = 0;
    std::exception_ptr failure;

    int bottom(int band, const Stage& s) const { return std::min(height, s.top(band + 1)); }
    int rowsBefore(std::size_t stage) const { return stage == 0 ? rowsIn : stages[stage - 1].rowsDone; }

    bool canOffer(std::size_t index) const
    {
        const Stage& s = stages[index];
        const int band = s.offered;
        if (band >= s.bands || (s.stage.start && s.started < band))
            return false;
        return rowsBefore(index) >= std::min(height, bottom(band, s) + s.stage.reach);
    }

    // Makes ready every band whose rows are in, the last stage's first; returns how many, for
    // as many pool tasks. With the lock held.
    int offer()
    {
        if (failure)
            return 0;
        int count = 0;
        for (std::size_t i = stages.size(); i-- > 0;) {
            Stage& s = stages[i];
            while (canOffer(i)) {
                s.ready.push_back(s.offered++);
                ++count;
            }
        }
        return count;
    }

    static void startTasks(const std::shared_ptr<Shared>& self, int count)
    {
        for (int i = 0; i < count; ++i)
            startKernelTask([self] { self->runOne(); }, waveTaskPriority);
    }

    void fail(std::exception_ptr error)
    {
        if (!failure)
            failure = std::move(error);
        for (Stage& s : stages)
            s.ready.clear();
    }

    // Runs the ready band of the latest stage on this thread; false when none is ready.
    bool runOne()
    {
        std::unique_lock lock(mutex);
        auto stage = std::find_if(stages.rbegin(), stages.rend(), [](const Stage& s) { return !s.ready.empty(); });
        if (stage == stages.rend())
            return false;
        Stage& s = *stage;
        const int band = s.ready.front();
        s.ready.pop_front();
        ++running;
        lock.unlock();

        const int begin = s.top(band);
        const int end = bottom(band, s);
        std::exception_ptr error;
        try {
            if (s.stage.start) {
                s.stage.start(begin, end);
                int more = 0;
                {
                    std::lock_guard started(mutex);
                    s.started = band + 1;
                    more = offer();
                }
                changed.notify_all();
                startTasks(self(), more);
            }
            s.stage.work(begin, end);
        } catch (...) {
            error = std::current_exception();
        }

        lock.lock();
        --running;
        int more = 0;
        if (error) {
            fail(error);
        } else {
            s.done[std::size_t(band)] = 1;
            while (s.donePrefix < s.bands && s.done[std::size_t(s.donePrefix)])
                ++s.donePrefix;
            s.rowsDone = std::min(height, s.top(s.donePrefix));
            more = offer();
        }
        lock.unlock();
        changed.notify_all();
        startTasks(self(), more);
        return true;
    }

    bool anyReady() const
    {
        return std::any_of(stages.begin(), stages.end(), [](const Stage& s) { return !s.ready.empty(); });
    }

    std::shared_ptr<Shared> self() { return _self.lock(); }
    std::weak_ptr<Shared> _self;
};

RowWave::RowWave(int height, std::vector<RowStage> stages, int window) : _shared(std::make_shared<Shared>())
{
    Shared& s = *_shared;
    s._self = _shared;
    s.height = std::max(0, height);
    int needed = 0;
    for (RowStage& stage : stages) {
        stage.bandRows = std::max(1, stage.bandRows);
        stage.reach = std::max(0, stage.reach);
        needed += stage.bandRows + stage.reach;
        Shared::Stage st;
        st.bands = (s.height + stage.bandRows - 1) / stage.bandRows;
        st.done.assign(std::size_t(st.bands), 0);
        st.stage = std::move(stage);
        s.stages.push_back(std::move(st));
    }
    s.window = std::max(window, needed);
}

RowWave::~RowWave()
{
    finish();
}

void RowWave::rowsIn(int rows)
{
    Shared& s = *_shared;
    std::unique_lock lock(s.mutex);
    if (rows <= s.rowsIn)
        return;
    s.rowsIn = std::min(rows, s.height);
    const int count = s.offer();
    lock.unlock();
    Shared::startTasks(_shared, count);
    if (s.stages.empty())
        return;
    // While too far ahead, the producer works on the bands that are ready itself, as the pool
    // may be busy with other work for a long time, and waits only while none is.
    const auto caughtUp = [&s] { return s.failure || s.rowsIn - s.stages.back().rowsDone <= s.window; };
    for (;;) {
        lock.lock();
        s.changed.wait(lock, [&] { return caughtUp() || s.anyReady(); });
        if (caughtUp())
            return;
        lock.unlock();
        s.runOne();
    }
}

void RowWave::finish()
{
    Shared& s = *_shared;
    for (;;) {
        if (s.runOne())
            continue;
        std::unique_lock lock(s.mutex);
        s.changed.wait(lock, [&s] { return s.running == 0 || s.anyReady(); });
        if (s.running == 0 && !s.anyReady())
            return;
    }
}

int RowWave::rowsDone() const
{
    std::lock_guard lock(_shared->mutex);
    if (_shared->stages.empty())
        return _shared->rowsIn;
    return _shared->stages.back().rowsDone;
}

std::exception_ptr RowWave::failure() const
{
    std::lock_guard lock(_shared->mutex);
    return _shared->failure;
}

} // namespace quilra
