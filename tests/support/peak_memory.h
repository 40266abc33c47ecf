#pragma once

// The growth of this process's peak resident memory over a piece of work, read from
// /proc/self (the peak is reset when the measurement starts).

namespace quilra::test {

class PeakMemory {
public:
    PeakMemory();

    // False where the peak cannot be reset (the growth then means nothing).
    bool measurable() const { return _measurable; }
    // Bytes the peak rose above the resident memory at the start.
    long long growth() const;

private:
    bool _measurable = false;
    long long _startKilobytes = 0;
};

} // namespace quilra::test
