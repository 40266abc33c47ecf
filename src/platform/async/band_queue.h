#pragma once

#include <exception>
#include <functional>
#include <memory>

namespace quilra {

// Work on bands of rows that become ready one after another, such as the rows a decoder has
// finished: each band goes to the kernel pool as it is added, so the work keeps pace with
// the producer. What is still waiting when the producer is done, its own thread takes on
// in finish(), so the work ends even when every kernel thread is busy elsewhere. A pool
// task that starts after that finds nothing to do; what it looks at lives as long as it.
// Every band added is worked on, also after another one has thrown.
class BandQueue {
public:
    explicit BandQueue(std::function<void(int begin, int end)> work);
    // Works on what is waiting and waits for the bands under way, as finish() does, but
    // throws nothing.
    ~BandQueue();
    BandQueue(const BandQueue&) = delete;
    BandQueue& operator=(const BandQueue&) = delete;

    // Rows [begin, end) are ready.
    void add(int begin, int end);
    // Runs the band that has waited longest on this thread; false when none waits. Throws
    // nothing: what the band throws is kept for finish().
    bool runWaiting();
    // Runs what is still waiting on this thread, then waits for the bands under way; then
    // rethrows the first exception a band threw since the last finish().
    void finish();

private:
    void _drain();

    struct Shared;
    std::shared_ptr<Shared> _shared;
};

} // namespace quilra
