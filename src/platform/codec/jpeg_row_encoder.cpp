// JPEG encoding in bands of rows. As each band becomes final (while a canvas is still being
// painted, or all at once for a one-call encode) it is taken up to its quantised blocks on the
// kernel pool: the colour conversion and the DCT, which run in parallel. One thread then
// codes the blocks in order: the Huffman coding, which cannot. Its compressor takes raw data,
// with a coefficient controller that hands over the bands' blocks instead of making them, so
// the file is the one a single compressor writes: the same blocks through the same coder and
// tables.

#include "platform/codec/jpeg_encode.h"

#include "platform/async/worker_pool.h"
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

#include <jerror.h>

namespace quilra {

namespace {

constexpr int bandBlockRows = 4;
constexpr int bandRows = bandBlockRows * DCTSIZE;
// Bands taken to blocks ahead of the coder, at most: enough to keep it fed, few enough that
// their blocks (1.2 MB a band of a 6000-pixel-wide picture) stay small beside the canvas.
constexpr int bandsAhead = 4;

// Takes the place of the compressor's coefficient controller: each call hands the next row
// of blocks to the entropy coder, MCU by MCU.
struct BlockFeed {
    jpeg_c_coef_controller pub;
    const std::function<const JBLOCK*(int blockRow)>* rowOf = nullptr;
    int blockRow = 0;
};

void startFeed(j_compress_ptr, J_BUF_MODE) {}

boolean feedBlockRow(j_compress_ptr cinfo, JSAMPIMAGE)
{
    auto* feed = reinterpret_cast<BlockFeed*>(cinfo->coef);
    const JBLOCK* blocks = (*feed->rowOf)(feed->blockRow++);
    if (!blocks)
        ERREXIT(cinfo, JERR_BAD_STATE);
    JBLOCKROW mcu[C_MAX_BLOCKS_IN_MCU];
    for (JDIMENSION m = 0; m < cinfo->MCUs_per_row; ++m) {
        for (int b = 0; b < cinfo->blocks_in_MCU; ++b)
            mcu[b] = const_cast<JBLOCKROW>(blocks + m * JDIMENSION(cinfo->blocks_in_MCU) + JDIMENSION(b));
        // The output grows as needed, so the coder never suspends.
        (*cinfo->entropy->encode_mcu)(cinfo, mcu);
    }
    return TRUE;
}

struct WriteJob {
    int width = 0;
    int height = 0;
    J_COLOR_SPACE layout = JCS_EXT_RGBA;
    int quality = 0;
    JpegByteArrayOutput output;
    std::function<const JBLOCK*(int blockRow)> rowOf; // never throws; null stops the coder
    bool failed = false;
    std::string message;
};

void runWrite(WriteJob* job)
{
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
    BlockFeed feed;
    cinfo.err = &err.pub;
    installJpegErrors(&err.pub);
    if (setjmp(err.jump)) {
        job->failed = true;
        job->message = err.message;
        jpeg_destroy_compress(&cinfo);
        return;
    }
    jpeg_create_compress(&cinfo);
    cinfo.dest = &job->output.pub;
    setJpegWriteParameters(&cinfo, job->width, job->height, job->layout, job->quality);
    cinfo.raw_data_in = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    feed.pub.start_pass = startFeed;
    feed.pub.compress_data = feedBlockRow;
    feed.rowOf = &job->rowOf;
    cinfo.coef = &feed.pub;
    // The controller reads no samples; libjpeg only passes these on.
    JSAMPROW noRows[DCTSIZE] = {};
    JSAMPARRAY noPlanes[MAX_COMPONENTS] = {noRows, noRows, noRows, noRows};
    while (cinfo.next_scanline < cinfo.image_height)
        jpeg_write_raw_data(&cinfo, noPlanes, DCTSIZE);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
}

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

    // Codes the picture on this thread, waiting for its rows as they become final.
    QByteArray code()
    {
        checkJpegEncodable(_width, _height);
        QByteArray result;
        WriteJob job;
        job.width = _width;
        job.height = _height;
        job.layout = _layout;
        job.quality = _quality;
        job.rowOf = [this](int row) { return _blockRow(row); };
        try {
            reserveJpegOutput(job.output, result, _width, _height, _quality);
            runWrite(&job);
        } catch (...) {
            _stop();
            throw;
        }
        _stop();
        {
            std::lock_guard lock(_mutex);
            if (!_failure.empty()) // a band's, which stopped the coder
                throw CodecError("Could not encode JPEG: " + _failure);
        }
        if (job.failed)
            throw CodecError("Could not encode JPEG: " + job.message);
        trimJpegOutput(result);
        return result;
    }

private:
    enum class BandState { waiting, queued, taken, done };
    struct Band {
        BandState state = BandState::waiting;
        LargeBuffer blocks; // room for a whole band's
        bool failed = false;
    };

    // Nothing is handed to the pool any more, and what it has not started it never will;
    // returns once no band is being made. A coder that stopped early leaves nothing working
    // on the picture.
    void _stop()
    {
        std::unique_lock lock(_mutex);
        _stopped = true;
        for (Band& b : _bands) {
            if (b.state == BandState::queued)
                b.state = BandState::waiting;
        }
        _changed.wait(lock, [this] {
            return std::none_of(_bands.begin(), _bands.end(), [](const Band& b) { return b.state == BandState::taken; });
        });
    }

    bool _final(int band) const { return _ready >= _height || (band + 1) * bandRows <= _ready; }
    std::size_t _bandBlocks() const { return std::size_t(bandBlockRows) * jpegBlocksPerRow(_width); }

    // Hands the final bands within reach of the coder to the pool; with the lock held.
    void _queueFinalBands()
    {
        while (_encodable && !_stopped && _queued < int(_bands.size()) && _queued < _coded + bandsAhead && _final(_queued)) {
            _bands[std::size_t(_queued)].state = BandState::queued;
            kernelPool().start([self = shared_from_this(), band = _queued] { self->_takeIfQueued(band); });
            ++_queued;
        }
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
        try {
            if (!blocks)
                blocks = LargeBuffer(_bandBlocks() * sizeof(JBLOCK));
            if (!encodeJpegBlocks(_pixels + top * _stride, _stride, _width, std::min(bandRows, _height - top), _layout,
                                  _quality, blocks.as<JBLOCK>(), failure) &&
                failure.empty())
                failure = "the blocks could not be made";
        } catch (const std::exception& e) {
            failure = e.what();
        }
        std::pair<std::uintptr_t, std::uintptr_t> unused{0, 0};
        {
            std::lock_guard lock(_mutex);
            Band& b = _bands[std::size_t(band)];
            b.blocks = std::move(blocks);
            b.failed = !failure.empty();
            if (b.failed && _failure.empty())
                _failure = std::move(failure);
            b.state = BandState::done;
            if (_discardTaken)
                unused = _newlyUnused();
            _changed.notify_all();
        }
        if (unused.second > unused.first)
            ::madvise(reinterpret_cast<void*>(unused.first), unused.second - unused.first, MADV_DONTNEED);
    }

    // The whole pages above the rows of the first band whose blocks are not made yet that
    // were not handed back before; with the lock held.
    std::pair<std::uintptr_t, std::uintptr_t> _newlyUnused()
    {
        while (_donePrefix < int(_bands.size()) && _bands[std::size_t(_donePrefix)].state == BandState::done)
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

    // For the coder: a row of blocks, once its band is done (made here when no pool thread
    // has started on it); null when making them failed.
    const JBLOCK* _blockRow(int row) noexcept
    {
        const int band = row / bandBlockRows;
        std::unique_lock lock(_mutex);
        if (row % bandBlockRows == 0 && band > 0) {
            // The coder is done with the band before.
            if (_bands[std::size_t(band - 1)].blocks)
                _spare.push_back(std::move(_bands[std::size_t(band - 1)].blocks));
            _coded = band;
            _queueFinalBands();
        }
        Band& b = _bands[std::size_t(band)];
        _changed.wait(lock, [&] { return _final(band); });
        if (b.state == BandState::waiting || b.state == BandState::queued) {
            b.state = BandState::taken;
            _queued = std::max(_queued, band + 1);
            lock.unlock();
            _makeBlocks(band);
            lock.lock();
        }
        _changed.wait(lock, [&] { return b.state == BandState::done; });
        if (b.failed)
            return nullptr;
        return b.blocks.as<JBLOCK>() + std::size_t(row % bandBlockRows) * jpegBlocksPerRow(_width);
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
    int _ready = 0;  // rows final
    int _coded = 0;  // bands the coder is done with
    int _queued = 0; // bands handed to the pool or taken so far
    std::vector<Band> _bands;
    std::vector<LargeBuffer> _spare; // block buffers of coded bands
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
