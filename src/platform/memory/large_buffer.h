#pragma once

// Memory for pixel buffers and other large scratch blocks. A fresh 96 MB image from the C
// heap is a new mapping faulted in 4 KiB at a time, and a pass that frees one image and
// allocates the next pays that again. Blocks from `hugePageBlockThreshold` up are mapped
// here 2 MiB-aligned with transparent huge pages requested, so that they fault in a huge
// page at a time; from `largeBufferThreshold` up, a small pool keeps the most recently
// freed ones (already resident) for the next allocation of a similar size. Pooled blocks
// that stay unused for a few seconds are unmapped. Smaller blocks come from the heap.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace quilra {

inline constexpr std::size_t hugePageBlockThreshold = std::size_t(1) << 20;
inline constexpr std::size_t largeBufferThreshold = std::size_t(4) << 20;
inline constexpr std::size_t hugePageSize = std::size_t(2) << 20;

// One block: `data` holds at least the bytes asked for; `capacity` is what release needs.
struct LargeBlock {
    void* data = nullptr;
    std::size_t capacity = 0;
};

class LargeBufferPool {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        // An export works in one full-size block (the photo, which becomes its canvas) and a
        // few of band size; keeping them lets the next photo of a batch fault in nothing.
        // 1 GiB holds the block of a 200-megapixel photo, or several of smaller ones.
        std::size_t maxBuffers = 4;
        std::size_t maxBytes = std::size_t(1) << 30;
        std::chrono::milliseconds idle{3000};
    };

    struct Stats {
        std::size_t pooledBuffers = 0;
        std::size_t pooledBytes = 0;
        std::uint64_t maps = 0;   // blocks mapped fresh
        std::uint64_t reuses = 0; // allocations served from the pool
    };

    LargeBufferPool() : LargeBufferPool(Limits{}) {}
    explicit LargeBufferPool(Limits limits);
    ~LargeBufferPool();
    LargeBufferPool(const LargeBufferPool&) = delete;
    LargeBufferPool& operator=(const LargeBufferPool&) = delete;

    // Never an empty block for bytes > 0; throws std::bad_alloc when memory runs out.
    // The contents of a reused block are whatever its last user left.
    LargeBlock allocate(std::size_t bytes);
    // Gives a block of allocate() back (to the pool when it fits there). A null block is ignored.
    void release(LargeBlock block) noexcept;

    // Unmaps the pooled blocks last released before `now` minus the idle time; returns how many.
    std::size_t trim(Clock::time_point now);
    // Unmaps every pooled block.
    void clear();

    // Has the idle trimmer give the C heap's free pages back (returnFreedHeap) once nothing
    // has asked for that again for the idle time: work that comes in a batch keeps its
    // smaller scratch resident from one item to the next, and the process still shrinks
    // after the batch. Without the trimmer running, does it at once.
    void returnFreedHeapWhenIdle();

    Stats stats() const;

    // Starts a thread that unmaps pooled blocks once they have been idle for the idle time;
    // the destructor stops it.
    void startIdleTrimmer();

    // The process-wide pool, with its idle trimmer running.
    static LargeBufferPool& shared();

private:
    struct Pooled {
        LargeBlock block;
        Clock::time_point released;
    };

    void _runTrimmer();
    static void _unmap(const LargeBlock& block) noexcept;

    const Limits _limits;
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::vector<Pooled> _pooled; // oldest first
    std::size_t _pooledBytes = 0;
    std::uint64_t _maps = 0;
    std::uint64_t _reuses = 0;
    bool _stopping = false;
    std::optional<Clock::time_point> _heapTrimDue;
    std::thread _trimmer;
};

// Through the shared pool: heap memory below the huge-page threshold, huge-page mappings
// above it, pooled from the large-buffer threshold up.
LargeBlock allocateLarge(std::size_t bytes);
void releaseLarge(LargeBlock block) noexcept;

// Owns a block of allocateLarge, released when it goes.
class LargeBuffer {
public:
    LargeBuffer() = default;
    explicit LargeBuffer(std::size_t bytes) : _block(allocateLarge(bytes)) {}
    ~LargeBuffer() { releaseLarge(_block); }
    LargeBuffer(LargeBuffer&& other) noexcept : _block(std::exchange(other._block, {})) {}
    LargeBuffer& operator=(LargeBuffer&& other) noexcept
    {
        if (this != &other) {
            releaseLarge(_block);
            _block = std::exchange(other._block, {});
        }
        return *this;
    }
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    template<typename T>
    T* as() const
    {
        return static_cast<T*>(_block.data);
    }
    explicit operator bool() const { return _block.data != nullptr; }

private:
    LargeBlock _block;
};

// Asks for transparent huge pages on the 2 MiB-aligned part of [data, data + bytes), for
// large blocks that come from elsewhere (a QByteArray's buffer). Harmless where unsupported.
void adviseHugePages(void* data, std::size_t bytes) noexcept;

// Gives the free pages inside the C heap back to the system. glibc keeps a freed block that
// sits below live ones resident, and after an export's large mappings are freed it serves the
// next few-MiB blocks from the heap; without this the process grows over repeated exports.
void returnFreedHeap() noexcept;

} // namespace quilra
