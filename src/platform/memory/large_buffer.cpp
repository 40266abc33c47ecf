#include "platform/memory/large_buffer.h"

#include <sys/mman.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

namespace quilra {

namespace {

// A pooled block serves a request of at least half its size, so a small image cannot hold
// on to a block that a full-size one needs next.
constexpr std::size_t reuseSlack = 2;

std::size_t roundToHugePages(std::size_t bytes)
{
    if (bytes > std::numeric_limits<std::size_t>::max() - hugePageSize)
        throw std::bad_alloc();
    return (bytes + hugePageSize - 1) / hugePageSize * hugePageSize;
}

// `bytes` is a multiple of the huge-page size. Null when the kernel refuses.
void* mapAligned(std::size_t bytes)
{
    const std::size_t length = bytes + hugePageSize;
    void* raw = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + hugePageSize - 1) & ~(std::uintptr_t(hugePageSize) - 1);
    const std::size_t head = aligned - start;
    const std::size_t tail = length - head - bytes;
    if (head > 0)
        ::munmap(raw, head);
    if (tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    void* data = reinterpret_cast<void*>(aligned);
    ::madvise(data, bytes, MADV_HUGEPAGE);
    return data;
}

LargeBlock heapBlock(std::size_t bytes)
{
    void* data = std::malloc(bytes);
    if (!data)
        throw std::bad_alloc();
    return {data, bytes};
}

// A mapping of its own, never pooled: faulted in a huge page at a time, where the heap would
// fault it in 4 KiB at a time, and unmapped on release.
LargeBlock mappedBlock(std::size_t capacity)
{
    void* data = mapAligned(capacity);
    if (!data)
        throw std::bad_alloc();
    return {data, capacity};
}

// A heap block's capacity is what was asked for, below the huge-page threshold; a mapping's
// is whole huge pages.
void releaseUnpooled(const LargeBlock& block) noexcept
{
    if (block.capacity < hugePageBlockThreshold)
        std::free(block.data);
    else if (block.data)
        ::munmap(block.data, block.capacity);
}

} // namespace

LargeBufferPool::LargeBufferPool(Limits limits) : _limits(limits) {}

LargeBufferPool::~LargeBufferPool()
{
    if (_trimmer.joinable()) {
        {
            std::lock_guard lock(_mutex);
            _stopping = true;
        }
        _wake.notify_all();
        _trimmer.join();
    }
    clear();
}

void LargeBufferPool::startIdleTrimmer()
{
    std::lock_guard lock(_mutex);
    if (!_trimmer.joinable())
        _trimmer = std::thread([this] { _runTrimmer(); });
}

void LargeBufferPool::_unmap(const LargeBlock& block) noexcept
{
    ::munmap(block.data, block.capacity);
}

LargeBlock LargeBufferPool::allocate(std::size_t bytes)
{
    if (bytes == 0)
        return {};
    if (bytes < hugePageBlockThreshold)
        return heapBlock(bytes);
    const std::size_t capacity = roundToHugePages(bytes);
    if (capacity < largeBufferThreshold)
        return mappedBlock(capacity);
    LargeBlock reused;
    {
        std::lock_guard lock(_mutex);
        auto best = _pooled.end();
        for (auto it = _pooled.begin(); it != _pooled.end(); ++it) {
            const std::size_t c = it->block.capacity;
            if (c >= capacity && c / reuseSlack <= capacity && (best == _pooled.end() || c < best->block.capacity))
                best = it;
        }
        if (best != _pooled.end()) {
            reused = best->block;
            _pooledBytes -= reused.capacity;
            _pooled.erase(best);
            ++_reuses;
        }
    }
    if (reused.data) {
        // A smaller image in a larger block would keep the whole block resident; the pages
        // past what it asked for are handed back, to be faulted in again only when needed.
        if (reused.capacity > capacity)
            ::madvise(static_cast<char*>(reused.data) + capacity, reused.capacity - capacity, MADV_DONTNEED);
        return reused;
    }
    void* data = mapAligned(capacity);
    if (!data) {
        // What the pool holds may be what the kernel is missing.
        clear();
        data = mapAligned(capacity);
        if (!data)
            throw std::bad_alloc();
    }
    std::lock_guard lock(_mutex);
    ++_maps;
    return {data, capacity};
}

void LargeBufferPool::release(LargeBlock block) noexcept
{
    if (!block.data)
        return;
    if (block.capacity < largeBufferThreshold) {
        releaseUnpooled(block);
        return;
    }
    if (block.capacity > _limits.maxBytes || _limits.maxBuffers == 0) {
        _unmap(block);
        return;
    }
    std::vector<LargeBlock> evicted;
    {
        std::lock_guard lock(_mutex);
        while (!_pooled.empty() &&
               (_pooled.size() >= _limits.maxBuffers || _pooledBytes + block.capacity > _limits.maxBytes)) {
            evicted.push_back(_pooled.front().block);
            _pooledBytes -= _pooled.front().block.capacity;
            _pooled.erase(_pooled.begin());
        }
        _pooled.push_back({block, Clock::now()});
        _pooledBytes += block.capacity;
    }
    _wake.notify_all();
    for (const LargeBlock& b : evicted)
        _unmap(b);
}

std::size_t LargeBufferPool::trim(Clock::time_point now)
{
    std::vector<LargeBlock> expired;
    {
        std::lock_guard lock(_mutex);
        while (!_pooled.empty() && _pooled.front().released + _limits.idle <= now) {
            expired.push_back(_pooled.front().block);
            _pooledBytes -= _pooled.front().block.capacity;
            _pooled.erase(_pooled.begin());
        }
    }
    for (const LargeBlock& b : expired)
        _unmap(b);
    return expired.size();
}

void LargeBufferPool::clear()
{
    std::vector<Pooled> all;
    {
        std::lock_guard lock(_mutex);
        all.swap(_pooled);
        _pooledBytes = 0;
    }
    for (const Pooled& p : all)
        _unmap(p.block);
}

LargeBufferPool::Stats LargeBufferPool::stats() const
{
    std::lock_guard lock(_mutex);
    return {_pooled.size(), _pooledBytes, _maps, _reuses};
}

void LargeBufferPool::returnFreedHeapWhenIdle()
{
    {
        std::lock_guard lock(_mutex);
        if (_trimmer.joinable()) {
            _heapTrimDue = Clock::now() + _limits.idle;
            _wake.notify_all();
            return;
        }
    }
    returnFreedHeap();
}

void LargeBufferPool::_runTrimmer()
{
    std::unique_lock lock(_mutex);
    while (!_stopping) {
        if (_pooled.empty() && !_heapTrimDue) {
            _wake.wait(lock);
            continue;
        }
        std::optional<Clock::time_point> due = _heapTrimDue;
        if (!_pooled.empty()) {
            const Clock::time_point blocks = _pooled.front().released + _limits.idle;
            due = due ? std::min(*due, blocks) : blocks;
        }
        const Clock::time_point now = Clock::now();
        if (now < *due) {
            _wake.wait_until(lock, *due);
            continue;
        }
        const bool heap = _heapTrimDue && *_heapTrimDue <= now;
        if (heap)
            _heapTrimDue.reset();
        lock.unlock();
        trim(now);
        if (heap)
            returnFreedHeap();
        lock.lock();
    }
}

LargeBufferPool& LargeBufferPool::shared()
{
    // Never destroyed: blocks may be released by static destructors after main returns.
    static LargeBufferPool* pool = [] {
        auto* p = new LargeBufferPool();
        p->startIdleTrimmer();
        return p;
    }();
    return *pool;
}

LargeBlock allocateLarge(std::size_t bytes)
{
    // Blocks the pool never keeps are made without it (and its trimmer thread).
    if (bytes == 0)
        return {};
    if (bytes < hugePageBlockThreshold)
        return heapBlock(bytes);
    return LargeBufferPool::shared().allocate(bytes);
}

void releaseLarge(LargeBlock block) noexcept
{
    if (block.capacity < largeBufferThreshold) {
        releaseUnpooled(block);
        return;
    }
    LargeBufferPool::shared().release(block);
}

void adviseHugePages(void* data, std::size_t bytes) noexcept
{
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + hugePageSize - 1) & ~(std::uintptr_t(hugePageSize) - 1);
    const std::uintptr_t last = (start + bytes) & ~(std::uintptr_t(hugePageSize) - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void returnFreedHeap() noexcept
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

} // namespace quilra
