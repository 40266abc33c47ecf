// JPEG encoding in bands of rows. As each band becomes final (while a canvas is still being
// painted, or all at once for a one-call encode) it is taken up to its quantised blocks on the
// kernel pool: the colour conversion and the DCT. Once the band before has its blocks too,
// the band's Huffman coding follows on the pool (jpeg_band_scan.h), and one thread puts the
// coded bands together in order. The file is the one a single compressor writes: the same
// blocks through the same coder and tables, the same bits in the same order.

#include "platform/codec/jpeg_encode.h"

#include "platform/async/worker_pool.h"
#include "platform/codec/jpeg_band_scan.h"
#include "platform/codec/jpeg_library.h"
#include "platform/math/safe_clamp.h"
#include "platform/memory/large_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quilra {

namespace {

constexpr int bandBlockRows = 4;
constexpr int bandRows = bandBlockRows * DCTSIZE;
// Bands taken to blocks ahead of the one being put together, at most: enough to keep the
// pool busy, few enough that their blocks (1.2 MB a band of a 6000-pixel-wide picture) stay
// small beside the canvas.
constexpr int bandsAhead = 6;
// Ahead of other kernels: a band coded is output made and, for a picture whose rows go as
// they are taken, memory given back.
constexpr int encoderTaskPriority = 2;

// The bands of one picture, their blocks and their coding.
class BandCoder : public std::enable_shared_from_this<BandCoder> {
public:
    // With `discardTaken`, the pages of `pixels` that only rows whose blocks are made cover
    // are given back to the system.
    BandCoder(const std::uint8_t* pixels, std::ptrdiff_t stride, int width, int height, J_COLOR_SPACE layout,
              int quality, bool discardTaken = false)
        : _pixels(pixels), _stride(stride), _width(width), _height(height), _layout(layout), _quality(quality),
          _encodable(width <= JPEG_MAX_DIMENSION && height <= JPEG_MAX_DIMENSION), _discardTaken(discardTaken),
          _bands(std::size_t((height + bandRows - 1) / bandRows)),
          _discarded((reinterpret_cast<std::uintptr_t>(pixels) + hugePageSize - 1) / hugePageSize * hugePageSize)
    {
    }

    // Rows [0, rows) are final; from any thread.
    void rowsFinal(int rows)
    {
        {
            std::lock_guard lock(_mutex);
            if (rows <= _ready)
                return;
            _ready = rows;
            _queueFinalBands();
        }
        _changed.notify_all();
    }

    // Makes code() give up at the next band it waits for; from any thread.
    void abandon()
    {
        {
            std::lock_guard lock(_mutex);
            if (_failure.empty())
                _failure = "abandoned";
        }
        _changed.notify_all();
    }

    // Puts the coded bands together on this thread, waiting for them as they are made.
    QByteArray code()
    {
        checkJpegEncodable(_width, _height);
        QByteArray result;
        try {
            result = _assemble();
        } catch (...) {
            _stop();
            throw;
        }
        _stop();
        trimJpegOutput(result);
        return result;
    }

private:
    enum class BandState { waiting, queued, taken, made, codeQueued, coding, coded };
    struct Band {
        BandState state = BandState::waiting;
        LargeBuffer blocks; // room for a whole band's
        JpegDcValues lastDc{};
        JpegCodedBand coded;
    };

    QByteArray _assemble()
    {
        QByteArray result;
        JpegScanWriter scan(result);
        for (int band = 0; band < int(_bands.size()); ++band) {
            _waitCoded(band);
            std::unique_lock lock(_mutex);
            if (!_failure.empty())
                throw CodecError("Could not encode JPEG: " + _failure);
            Band& b = _bands[std::size_t(band)];
            if (band == 0) {
                // Room for a detailed photo's data, faulted in only as it is written.
                const qsizetype capacity = _header.size() + jpegOutputCapacity(_width, _height, _quality);
                result = std::move(_header);
                result.reserve(capacity);
                if (capacity >= qsizetype(largeBufferThreshold))
                    adviseHugePages(result.data(), std::size_t(capacity));
            }
            JpegCodedBand coded = std::move(b.coded);
            _assembled = band + 1;
            _queueFinalBands();
            lock.unlock();
            scan.append(coded);
        }
        scan.finish();
        return result;
    }

    // Nothing is handed to the pool any more, and what it has not started it never will;
    // returns once no band is being worked on. A coder that stopped early leaves nothing
    // working on the picture.
    void _stop()
    {
        std::unique_lock lock(_mutex);
        _stopped = true;
        for (Band& b : _bands) {
            if (b.state == BandState::queued)
                b.state = BandState::waiting;
            else if (b.state == BandState::codeQueued)
                b.state = BandState::made;
        }
        _changed.wait(lock, [this] {
            return std::none_of(_bands.begin(), _bands.end(), [](const Band& b) {
                return b.state == BandState::taken || b.state == BandState::coding;
            });
        });
    }

    bool _final(int band) const { return _ready >= _height || (band + 1) * bandRows <= _ready; }
    int _rowsOf(int band) const { return std::min(bandRows, _height - band * bandRows); }
    int _blockRowsOf(int band) const { return (_rowsOf(band) + DCTSIZE - 1) / DCTSIZE; }
    std::size_t _bandBlocks() const { return std::size_t(bandBlockRows) * jpegBlocksPerRow(_width); }

    // Hands the final bands within reach to the pool; with the lock held.
    void _queueFinalBands()
    {
        while (_encodable && !_stopped && _queued < int(_bands.size()) && _queued < _assembled + bandsAhead &&
               _final(_queued)) {
            _bands[std::size_t(_queued)].state = BandState::queued;
            kernelPool().start([self = shared_from_this(), band = _queued] { self->_takeIfQueued(band); },
                               encoderTaskPriority);
            ++_queued;
        }
    }

    // Hands the band's coding to the pool once it and the band before have their blocks;
    // with the lock held.
    void _queueCodingIfReady(int band)
    {
        if (_stopped || band >= int(_bands.size()) || _bands[std::size_t(band)].state != BandState::made)
            return;
        if (band > 0 && _bands[std::size_t(band - 1)].state < BandState::made)
            return;
        _bands[std::size_t(band)].state = BandState::codeQueued;
        kernelPool().start([self = shared_from_this(), band] { self->_codeIfQueued(band); }, encoderTaskPriority);
    }

    void _takeIfQueued(int band)
    {
        {
            std::lock_guard lock(_mutex);
            if (_bands[std::size_t(band)].state != BandState::queued)
                return;
            _bands[std::size_t(band)].state = BandState::taken;
        }
        _makeBlocks(band);
    }

    void _codeIfQueued(int band)
    {
        {
            std::lock_guard lock(_mutex);
            if (_bands[std::size_t(band)].state != BandState::codeQueued)
                return;
            _bands[std::size_t(band)].state = BandState::coding;
        }
        _codeBand(band);
    }

    // The band's blocks, by the thread that took it.
    void _makeBlocks(int band)
    {
        LargeBuffer blocks;
        {
            std::lock_guard lock(_mutex);
            if (!_spare.empty()) {
                blocks = std::move(_spare.back());
                _spare.pop_back();
            }
        }
        const int top = band * bandRows;
        std::string failure;
        JpegDcValues lastDc{};
        try {
            if (!blocks)
                blocks = LargeBuffer(_bandBlocks() * sizeof(JBLOCK));
            if (!encodeJpegBlocks(_pixels + top * _stride, _stride, _width, _rowsOf(band), _layout, _quality,
                                  blocks.as<JBLOCK>(), failure) &&
                failure.empty())
                failure = "the blocks could not be made";
            if (failure.empty())
                lastDc = lastJpegDcValues(blocks.as<JBLOCK>(), _width, _blockRowsOf(band));
        } catch (const std::exception& e) {
            failure = e.what();
        }
        std::pair<std::uintptr_t, std::uintptr_t> unused{0, 0};
        {
            std::lock_guard lock(_mutex);
            Band& b = _bands[std::size_t(band)];
            b.blocks = std::move(blocks);
            b.lastDc = lastDc;
            if (!failure.empty() && _failure.empty())
                _failure = std::move(failure);
            b.state = BandState::made;
            if (_discardTaken)
                unused = _newlyUnused();
            _queueCodingIfReady(band);
            _queueCodingIfReady(band + 1);
            _changed.notify_all();
        }
        if (unused.second > unused.first)
            ::madvise(reinterpret_cast<void*>(unused.first), unused.second - unused.first, MADV_DONTNEED);
    }

    // The band's Huffman coding, by the thread that took it.
    void _codeBand(int band)
    {
        JpegCodedBand coded;
        QByteArray header;
        std::string failure;
        try {
            Band& b = _bands[std::size_t(band)]; // its blocks and the band before's DC stay as they are now
            const JpegDcValues previous = band > 0 ? _bands[std::size_t(band - 1)].lastDc : JpegDcValues{};
            if (!b.blocks)
                failure = "the blocks could not be made";
            else if (!codeJpegBand(_width, _height, _layout, _quality, band * bandBlockRows, _blockRowsOf(band),
                                   b.blocks.as<JBLOCK>(), previous, coded, band == 0 ? &header : nullptr, failure) &&
                     failure.empty())
                failure = "the band could not be coded";
        } catch (const std::exception& e) {
            failure = e.what();
        }
        {
            std::lock_guard lock(_mutex);
            Band& b = _bands[std::size_t(band)];
            b.coded = std::move(coded);
            if (band == 0)
                _header = std::move(header);
            if (b.blocks)
                _spare.push_back(std::move(b.blocks));
            if (!failure.empty() && _failure.empty())
                _failure = std::move(failure);
            b.state = BandState::coded;
            _changed.notify_all();
        }
    }

    // The whole pages above the rows of the first band whose blocks are not made yet that
    // were not handed back before; with the lock held.
    std::pair<std::uintptr_t, std::uintptr_t> _newlyUnused()
    {
        while (_donePrefix < int(_bands.size()) && _bands[std::size_t(_donePrefix)].state >= BandState::made)
            ++_donePrefix;
        const int rows = std::min(_height, _donePrefix * bandRows);
        const std::uintptr_t end =
            (reinterpret_cast<std::uintptr_t>(_pixels) + std::uintptr_t(rows) * std::uintptr_t(_stride)) /
            hugePageSize * hugePageSize;
        if (end <= _discarded)
            return {0, 0};
        const std::pair<std::uintptr_t, std::uintptr_t> range{_discarded, end};
        _discarded = end;
        return range;
    }

    // Waits until the band is coded, doing on this thread what the pool has not started on:
    // the band's blocks, or its coding (the band before is coded by now).
    void _waitCoded(int band)
    {
        std::unique_lock lock(_mutex);
        Band& b = _bands[std::size_t(band)];
        for (;;) {
            if (b.state == BandState::coded || !_failure.empty())
                return;
            if (b.state == BandState::queued || (b.state == BandState::waiting && _final(band))) {
                b.state = BandState::taken;
                _queued = std::max(_queued, band + 1);
                lock.unlock();
                _makeBlocks(band);
                lock.lock();
                continue;
            }
            if (b.state == BandState::codeQueued) {
                b.state = BandState::coding;
                lock.unlock();
                _codeBand(band);
                lock.lock();
                continue;
            }
            _changed.wait(lock);
        }
    }

    const std::uint8_t* const _pixels;
    const std::ptrdiff_t _stride;
    const int _width;
    const int _height;
    const J_COLOR_SPACE _layout;
    const int _quality;
    const bool _encodable; // else code() throws before it needs a band
    const bool _discardTaken;

    std::mutex _mutex;
    std::condition_variable _changed;
    int _ready = 0;     // rows final
    int _assembled = 0; // bands put together
    int _queued = 0;    // bands handed to the pool or taken so far
    std::vector<Band> _bands;
    std::vector<LargeBuffer> _spare; // block buffers of coded bands
    QByteArray _header;              // the markers before the scan, from the first band's coder
    std::string _failure;
    bool _stopped = false;
    int _donePrefix = 0;       // bands from the top whose blocks are made
    std::uintptr_t _discarded; // pages below this were handed back (from the first whole page)
};

} // namespace

QByteArray encodeJpegInBands(const std::uint8_t* pixels, std::ptrdiff_t stride, int width, int height,
                             J_COLOR_SPACE layout, int quality)
{
    const auto coder = std::make_shared<BandCoder>(pixels, stride, width, height, layout, quality);
    coder->rowsFinal(height);
    return coder->code();
}

struct JpegRowEncoder::State {
    // The caller's image, read in place; never copied, or the painter's first write would
    // give the canvas new pixels.
    const QImage* image = nullptr;
    int quality = 0;
    std::shared_ptr<BandCoder> coder; // for the 32-bit formats; others are converted at the end
    std::mutex mutex;
    std::condition_variable changed;
    bool allFinal = false;
    bool abandoned = false;
    QByteArray result;
    std::exception_ptr error;
    std::thread thread;

    void run()
    {
        try {
            if (coder) {
                result = coder->code();
                return;
            }
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return allFinal; });
            if (abandoned)
                return;
            lock.unlock();
            result = encodeJpeg(*image, quality);
        } catch (...) {
            error = std::current_exception();
        }
    }
};

JpegRowEncoder::JpegRowEncoder(const QImage& image, int quality, TakenRows taken) : _state(std::make_unique<State>())
{
    State& s = *_state;
    s.image = &image;
    s.quality = safeClamp(quality, 1, 100);
    const QImage::Format format = image.format();
    if (!image.isNull() && (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                            format == QImage::Format_ARGB32_Premultiplied))
        s.coder = std::make_shared<BandCoder>(image.constBits(), image.bytesPerLine(), image.width(), image.height(),
                                              argb32Layout(), s.quality, taken == TakenRows::discard);
    s.thread = std::thread([&s] { s.run(); });
}

JpegRowEncoder::~JpegRowEncoder()
{
    if (_state->thread.joinable()) {
        rowsFinal(std::numeric_limits<int>::max());
        _state->thread.join();
    }
}

void JpegRowEncoder::rowsFinal(int rows)
{
    State& s = *_state;
    if (s.coder) {
        s.coder->rowsFinal(rows);
        return;
    }
    if (rows < s.image->height())
        return;
    {
        std::lock_guard lock(s.mutex);
        s.allFinal = true;
    }
    s.changed.notify_all();
}

void JpegRowEncoder::abandon()
{
    State& s = *_state;
    if (s.coder) {
        s.coder->abandon();
    } else {
        std::lock_guard lock(s.mutex);
        s.abandoned = true;
        s.allFinal = true;
    }
    s.changed.notify_all();
    if (s.thread.joinable())
        s.thread.join();
}

QByteArray JpegRowEncoder::finish()
{
    rowsFinal(std::numeric_limits<int>::max());
    if (_state->thread.joinable())
        _state->thread.join();
    if (_state->error)
        std::rethrow_exception(_state->error);
    return std::move(_state->result);
}

} // namespace quilra
