// The encoder that works while the picture is still being painted. As each band of rows
// becomes final it is taken up to its quantised blocks on the kernel pool: the colour
// conversion and the DCT, which run in parallel. One thread of the encoder's own then codes
// the blocks in order: the Huffman coding, which cannot. Its compressor takes raw data, with
// a coefficient controller that hands over the bands' blocks instead of making them, so the
// file is the one encodeJpeg writes: the same blocks through the same coder and tables.

#include "platform/codec/jpeg_encode.h"

#include "platform/async/worker_pool.h"
#include "platform/codec/jpeg_library.h"
#include "platform/math/safe_clamp.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <jerror.h>

namespace quilra {

namespace {

constexpr int bandBlockRows = 8;
constexpr int bandRows = bandBlockRows * DCTSIZE;
// Bands taken to blocks ahead of the coder, at most: enough to keep it fed, few enough that
// their blocks (2.3 MB a band of a 6000-pixel-wide picture) stay small beside the canvas.
constexpr int bandsAhead = 6;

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

} // namespace

struct JpegRowEncoder::State {
    enum class BandState { waiting, queued, taken, done };
    struct Band {
        BandState state = BandState::waiting;
        std::unique_ptr<JBLOCK[]> blocks; // room for a whole band's
        std::string failure;              // set when making the blocks failed
    };

    // The caller's image, read in place; never copied, or the painter's first write would
    // give the canvas new pixels.
    const QImage* image = nullptr;
    int quality = 0;
    const std::uint8_t* pixels = nullptr; // null for formats that are converted at the end
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;

    std::mutex mutex;
    std::condition_variable changed;
    int ready = 0;  // rows final
    int coded = 0;  // bands the coder is done with
    int queued = 0; // bands handed to the pool or taken so far
    std::vector<Band> bands;
    std::vector<std::unique_ptr<JBLOCK[]>> spare; // block buffers of coded bands

    QByteArray result;
    std::exception_ptr error;
    std::thread thread;

    bool final(int band) const { return ready >= height || (band + 1) * bandRows <= ready; }
    std::size_t bandBlocks() const { return std::size_t(bandBlockRows) * jpegBlocksPerRow(width); }

    // Hands the final bands within reach of the coder to the pool; with the lock held.
    void queueFinalBands(const std::shared_ptr<State>& self)
    {
        while (queued < int(bands.size()) && queued < coded + bandsAhead && final(queued)) {
            bands[std::size_t(queued)].state = BandState::queued;
            kernelPool().start([self, band = queued] { self->takeIfQueued(band); });
            ++queued;
        }
    }

    void takeIfQueued(int band)
    {
        {
            std::lock_guard lock(mutex);
            if (bands[std::size_t(band)].state != BandState::queued)
                return;
            bands[std::size_t(band)].state = BandState::taken;
        }
        makeBlocks(band);
    }

    // The band's blocks, by the thread that took it.
    void makeBlocks(int band)
    {
        std::unique_ptr<JBLOCK[]> blocks;
        {
            std::lock_guard lock(mutex);
            if (!spare.empty()) {
                blocks = std::move(spare.back());
                spare.pop_back();
            }
        }
        const int top = band * bandRows;
        std::string failure;
        try {
            if (!blocks)
                blocks.reset(new JBLOCK[bandBlocks()]);
            if (!encodeJpegBlocks(pixels + top * stride, stride, width, std::min(bandRows, height - top),
                                  argb32Layout(), quality, blocks.get(), failure) && failure.empty())
                failure = "the blocks could not be made";
        } catch (const std::exception& e) {
            failure = e.what();
        }
        std::lock_guard lock(mutex);
        Band& b = bands[std::size_t(band)];
        b.blocks = std::move(blocks);
        b.failure = std::move(failure);
        b.state = BandState::done;
        changed.notify_all();
    }

    // For the coder: a row of blocks, once its band is done (made here when no pool thread
    // has started on it); null when making them failed.
    const JBLOCK* blockRow(const std::shared_ptr<State>& self, int row) noexcept
    {
        const int band = row / bandBlockRows;
        std::unique_lock lock(mutex);
        if (row % bandBlockRows == 0 && band > 0) {
            // The coder is done with the band before.
            if (bands[std::size_t(band - 1)].blocks)
                spare.push_back(std::move(bands[std::size_t(band - 1)].blocks));
            coded = band;
            queueFinalBands(self);
        }
        Band& b = bands[std::size_t(band)];
        changed.wait(lock, [&] { return final(band); });
        if (b.state == BandState::waiting || b.state == BandState::queued) {
            b.state = BandState::taken;
            queued = std::max(queued, band + 1);
            lock.unlock();
            makeBlocks(band);
            lock.lock();
        }
        changed.wait(lock, [&] { return b.state == BandState::done; });
        if (!b.failure.empty()) {
            if (!error)
                error = std::make_exception_ptr(CodecError("Could not encode JPEG: " + b.failure));
            return nullptr;
        }
        return b.blocks.get() + std::size_t(row % bandBlockRows) * jpegBlocksPerRow(width);
    }

    void run(const std::shared_ptr<State>& self)
    {
        try {
            if (!pixels) {
                // Other formats are converted once every row is final.
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return ready >= height; });
                lock.unlock();
                result = encodeJpeg(*image, quality);
                return;
            }
            checkJpegEncodable(width, height);
            WriteJob job;
            job.width = width;
            job.height = height;
            job.layout = argb32Layout();
            job.quality = quality;
            job.rowOf = [this, &self](int row) { return blockRow(self, row); };
            reserveJpegOutput(job.output, result, width, height, quality);
            runWrite(&job);
            std::lock_guard lock(mutex);
            if (error)
                return; // a band's failure, which stopped the coder
            if (job.failed)
                throw CodecError("Could not encode JPEG: " + job.message);
            trimJpegOutput(result);
        } catch (...) {
            error = std::current_exception();
        }
    }
};

JpegRowEncoder::JpegRowEncoder(const QImage& image, int quality) : _state(std::make_shared<State>())
{
    State& s = *_state;
    s.image = &image;
    s.quality = safeClamp(quality, 1, 100);
    s.width = image.width();
    s.height = image.height();
    const QImage::Format format = image.format();
    if (!image.isNull() && (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                            format == QImage::Format_ARGB32_Premultiplied)) {
        s.pixels = image.constBits();
        s.stride = image.bytesPerLine();
        s.bands.resize(std::size_t((s.height + bandRows - 1) / bandRows));
    }
    s.thread = std::thread([state = _state] { state->run(state); });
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
    {
        std::lock_guard lock(s.mutex);
        if (rows <= s.ready)
            return;
        s.ready = rows;
        if (s.pixels)
            s.queueFinalBands(_state);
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
