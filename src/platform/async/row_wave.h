#pragma once

// Stages of work over the rows of one picture while its rows still come in, such as a
// decoder's: each stage works on bands of rows, and a band runs on the kernel pool as soon as
// the stage before has done every row it reads. The stages so follow one another down the
// picture as a wave, and a row goes through all of them while it is still in the cache,
// instead of each stage going over the whole picture in turn. The later stages' bands run
// first, so that the rows between the producer and the last stage stay few; a producer that
// gets too far ahead works on the ready bands itself, and waits only while none is ready.

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace quilra {

struct RowStage {
    int bandRows = 32;
    // Rows past a band's end that it reads of what the stage before has done.
    int reach = 0;
    // When set, called for each band in turn before its work, never for two bands at once,
    // and the stage's next band does not begin before it returns: for a stage that works in
    // place and keeps aside the rows the band after it reads before it overwrites them.
    std::function<void(int begin, int end)> start;
    // Rows [begin, end) of the stage. Bands of a stage may run at once, in any order.
    std::function<void(int begin, int end)> work;
};

class RowWave {
public:
    // A picture `height` rows high. While more than `window` rows are in that the last stage
    // has not done, the producer stays in rowsIn, working on the ready bands itself or, when
    // none is ready, waiting for those under way (the window is never less than the bands and
    // reaches of all the stages, so that the wave can always go on).
    RowWave(int height, std::vector<RowStage> stages, int window);
    // finish()
    ~RowWave();
    RowWave(const RowWave&) = delete;
    RowWave& operator=(const RowWave&) = delete;

    // Rows [0, rows) are in; from the producer's thread. Never throws.
    void rowsIn(int rows);
    // No more rows come in. Works on this thread on what can still be done and returns once
    // nothing works on the picture any more; bands that need rows that never came are left
    // out. Never throws.
    void finish();

    // Rows [0, n) that the last stage has done.
    int rowsDone() const;
    // The first exception a band threw; no band begins after it.
    std::exception_ptr failure() const;

private:
    struct Shared;
    std::shared_ptr<Shared> _shared;
};

} // namespace quilra
