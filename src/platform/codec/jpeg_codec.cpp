// libjpeg-turbo through the libjpeg API. Errors leave libjpeg by longjmp, so the functions
// that call it keep only plain data in their frames; results go into caller-owned jobs.

#include "platform/codec/jpeg_decode.h"
#include "platform/codec/jpeg_encode.h"

#include "platform/codec/codec_error.h"
#include "platform/codec/image_decode.h"
#include "platform/codec/jpeg_library.h"
#include "platform/codec/orientation.h"
#include "platform/codec/qimage_bridge.h"
#include "platform/memory/large_buffer.h"
#include "platform/math/safe_clamp.h"

#include <condition_variable>
#include <csetjmp>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <string>


#include <jpeglib.h>
#include <jerror.h>

namespace quilra {

void checkJpegEncodable(int width, int height)
{
    if (width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
        throw CodecError("The picture is " + std::to_string(width) + " × " + std::to_string(height) +
                         " pixels, but a JPEG side holds at most 65,500 pixels");
}

namespace {

// Camera and web files have about ten scans; every further scan costs a pass over the
// whole coefficient buffer, so a file with hundreds of them is hostile, not a photo.
constexpr int maxScans = 100;

using ErrorManager = JpegErrorManager;

[[noreturn]] void failWith(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void onError(j_common_ptr cinfo)
{
    failWith(cinfo);
}

// True when the data ran out where only the end marker can be missing: in the last row of
// MCUs of a scan (the decoder reads a few bytes ahead), or in a progressive file between
// two scans, where every scan read so far is whole.
bool atEndOfImageData(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor)
        return false;
    const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->total_iMCU_rows > 0 && d->input_iMCU_row + 1 >= d->total_iMCU_rows)
        return true;
    return d->progressive_mode && d->input_scan_number > 1 && d->input_iMCU_row == 0;
}

// A file cut short fails the decode: the rest of the picture would be grey. A file whose
// image data is complete but whose end marker is missing opens. Damage that libjpeg
// recovers from at the next restart marker (a few blocks lost, the photo otherwise whole)
// is decoded as every viewer shows it.
void onMessage(j_common_ptr cinfo, int level)
{
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF && !atEndOfImageData(cinfo))
        failWith(cinfo);
}

void onProgress(j_common_ptr cinfo)
{
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (cinfo->is_decompressor && d->input_scan_number > maxScans) {
        cinfo->err->msg_code = JERR_BAD_PROGRESSION;
        auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
        std::snprintf(err->message, sizeof err->message, "too many scans");
        std::longjmp(err->jump, 1);
    }
}

} // namespace

void installJpegErrors(jpeg_error_mgr* pub)
{
    jpeg_std_error(pub);
    pub->error_exit = onError;
    pub->emit_message = onMessage;
}

void setJpegWriteParameters(jpeg_compress_struct* cinfo, int width, int height, J_COLOR_SPACE layout, int quality)
{
    cinfo->image_width = JDIMENSION(width);
    cinfo->image_height = JDIMENSION(height);
    cinfo->input_components = 4;
    cinfo->in_color_space = layout;
    jpeg_set_defaults(cinfo);
    jpeg_set_colorspace(cinfo, JCS_YCbCr);
    for (int i = 0; i < cinfo->num_components; ++i) {
        cinfo->comp_info[i].h_samp_factor = 1;
        cinfo->comp_info[i].v_samp_factor = 1;
    }
    cinfo->dct_method = JDCT_ISLOW;
    cinfo->optimize_coding = FALSE;
    cinfo->write_JFIF_header = TRUE;
    cinfo->JFIF_major_version = 1;
    cinfo->JFIF_minor_version = 1;
    cinfo->density_unit = 0;
    cinfo->X_density = 1;
    cinfo->Y_density = 1;
    cinfo->write_Adobe_marker = FALSE;
    jpeg_set_quality(cinfo, quality, TRUE);
}

namespace {

enum class Failure { none, libjpeg, budget };

struct DecodeJob {
    const unsigned char* data = nullptr;
    unsigned long size = 0;
    int orientation = 1;
    const std::function<QSize(QSize)>* wanted = nullptr;
    const DecodedRows* rows = nullptr;
    PixelImage image;
    Failure failure = Failure::none;
    std::string message;
    long long width = 0;
    long long height = 0;
};

// The error a failed decode job ends in; nothing when it succeeded.
void throwIfFailed(const DecodeJob& job)
{
    switch (job.failure) {
    case Failure::libjpeg:
        throw CodecError("Damaged JPEG image: " + job.message);
    case Failure::budget:
        throw CodecError("Image too large to open (" + std::to_string(job.width) + " × " +
                         std::to_string(job.height) + " pixels)");
    case Failure::none:
        break;
    }
}

void cmykToRgba(std::uint8_t* row, int width, bool inverted)
{
    for (int x = 0; x < width; ++x) {
        std::uint8_t* p = row + 4 * x;
        int c = p[0], m = p[1], y = p[2], k = p[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        p[0] = std::uint8_t((c * k + 127) / 255);
        p[1] = std::uint8_t((m * k + 127) / 255);
        p[2] = std::uint8_t((y * k + 127) / 255);
        p[3] = 255;
    }
}

void runDecode(DecodeJob* job)
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
    cinfo.err = &err.pub;
    installJpegErrors(&err.pub);
    if (setjmp(err.jump)) {
        job->failure = Failure::libjpeg;
        job->message = err.message;
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    jpeg_create_decompress(&cinfo);
    progress.progress_monitor = onProgress;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, job->data, job->size);
    jpeg_read_header(&cinfo, TRUE);

    job->width = cinfo.image_width;
    job->height = cinfo.image_height;
    if (job->width * job->height > decodePixelBudget) {
        job->failure = Failure::budget;
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    const bool swap = orientationSwapsAxes(job->orientation);
    const QSize upright = swap ? QSize(int(cinfo.image_height), int(cinfo.image_width))
                               : QSize(int(cinfo.image_width), int(cinfo.image_height));
    QSize want = (*job->wanted)(upright);
    if (swap)
        want.transpose();
    unsigned int scale = 8;
    if (!want.isEmpty()) {
        for (unsigned int s = 1; s < 8; ++s) {
            const long long w = (cinfo.image_width * s + 7) / 8;
            const long long h = (cinfo.image_height * s + 7) / 8;
            if (w >= want.width() && h >= want.height()) {
                scale = s;
                break;
            }
        }
    }
    cinfo.scale_num = scale;
    cinfo.scale_denom = 8;
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_calc_output_dimensions(&cinfo);

    job->image = PixelImage::uninitialized(int(cinfo.output_width), int(cinfo.output_height));
    jpeg_start_decompress(&cinfo);
    const int width = int(cinfo.output_width);
    // Rows are handed on in bands of about 1 MiB, few enough to cost nothing to hand over.
    const int band = std::max(8, int((1 << 20) / (4LL * std::max(1, width))) & ~7);
    int handed = 0;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[8];
        const int first = int(cinfo.output_scanline);
        const int n = std::min<int>(8, int(cinfo.output_height) - first);
        for (int i = 0; i < n; ++i)
            rows[i] = job->image.row(first + i);
        const int got = int(jpeg_read_scanlines(&cinfo, rows, JDIMENSION(n)));
        if (cmyk) {
            for (int i = 0; i < got; ++i)
                cmykToRgba(rows[i], width, cinfo.saw_Adobe_marker);
        }
        const int done = int(cinfo.output_scanline);
        if (job->rows && (done - handed >= band || done == int(cinfo.output_height))) {
            job->rows->rows(job->image, handed, done);
            handed = done;
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

// The encoder writes straight into the QByteArray that is returned, sized up front from
// the image so that a photo needs no regrowth at all.
struct ByteArrayDestination {
    jpeg_destination_mgr pub;
    QByteArray* out = nullptr;
    qsizetype step = 0;
};

// Bytes reserved for the encoded image: about what quality 95 gives for a detailed photo,
// more at 100. Pages beyond what the encoder writes are never touched.
qsizetype initialJpegCapacity(int width, int height, int quality)
{
    const qsizetype pixels = qsizetype(width) * height;
    const qsizetype perPixelTenths = quality >= 98 ? 30 : quality >= 90 ? 15 : 8;
    return pixels * perPixelTenths / 10 + 64 * 1024;
}

// False when memory runs out; never throws (libjpeg is C).
bool growDestination(ByteArrayDestination* d) noexcept
{
    try {
        d->out->resize(d->out->size() + d->step);
        return true;
    } catch (...) {
        return false;
    }
}

void initDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<ByteArrayDestination*>(cinfo->dest);
    d->pub.next_output_byte = reinterpret_cast<JOCTET*>(d->out->data());
    d->pub.free_in_buffer = std::size_t(d->out->size());
}

boolean emptyDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<ByteArrayDestination*>(cinfo->dest);
    const qsizetype used = d->out->size();
    if (!growDestination(d))
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    d->pub.next_output_byte = reinterpret_cast<JOCTET*>(d->out->data()) + used;
    d->pub.free_in_buffer = std::size_t(d->out->size() - used);
    return TRUE;
}

void termDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<ByteArrayDestination*>(cinfo->dest);
    // Shrinking keeps the buffer where it is.
    d->out->resize(d->out->size() - qsizetype(d->pub.free_in_buffer));
}

struct EncodeJob {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;
    J_COLOR_SPACE layout = JCS_EXT_RGBA;
    int quality = 0;
    jpeg_destination_mgr* dest = nullptr;
    ByteArrayDestination destination;
    const std::function<void(int)>* awaitRows = nullptr; // waits until that many rows are final
    bool failed = false;
    std::string message;
};

void runEncode(EncodeJob* job)
{
    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = &err.pub;
    installJpegErrors(&err.pub);
    if (setjmp(err.jump)) {
        job->failed = true;
        job->message = err.message;
        jpeg_destroy_compress(&cinfo);
        return;
    }
    jpeg_create_compress(&cinfo);
    cinfo.dest = job->dest;
    setJpegWriteParameters(&cinfo, job->width, job->height, job->layout, job->quality);
    jpeg_start_compress(&cinfo, TRUE);
    const std::uint8_t* base = job->pixels;
    const std::ptrdiff_t stride = job->stride;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[16];
        const int first = int(cinfo.next_scanline);
        const int n = std::min<int>(16, int(cinfo.image_height) - first);
        if (job->awaitRows)
            (*job->awaitRows)(first + n);
        for (int i = 0; i < n; ++i)
            rows[i] = const_cast<JSAMPROW>(base + (first + i) * stride);
        jpeg_write_scanlines(&cinfo, rows, JDIMENSION(n));
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
}


QByteArray encodePixels(EncodeJob& job, int quality)
{
    checkJpegEncodable(job.width, job.height);
    job.quality = safeClamp(quality, 1, 100);
    const qsizetype capacity = initialJpegCapacity(job.width, job.height, job.quality);
    QByteArray result(capacity, Qt::Uninitialized);
    if (capacity >= qsizetype(largeBufferThreshold))
        adviseHugePages(result.data(), std::size_t(capacity));
    job.destination.out = &result;
    job.destination.step = capacity / 2 + 64 * 1024;
    job.destination.pub.init_destination = initDestination;
    job.destination.pub.empty_output_buffer = emptyDestination;
    job.destination.pub.term_destination = termDestination;
    job.dest = &job.destination.pub;
    runEncode(&job);
    if (job.failed)
        throw CodecError("Could not encode JPEG: " + job.message);
    // Hand back what an over-estimate reserved; for a large buffer the C library does that
    // by remapping, without copying.
    if (result.capacity() - result.size() > 256 * 1024)
        result.squeeze();
    return result;
}

} // namespace

PixelImage decodeJpeg(const QByteArray& bytes, int orientation, const std::function<QSize(QSize)>& wanted,
                      const DecodedRows* rows)
{
    DecodeJob job;
    job.data = reinterpret_cast<const unsigned char*>(bytes.constData());
    job.size = static_cast<unsigned long>(bytes.size());
    job.orientation = orientation;
    job.wanted = &wanted;
    job.rows = rows;
    runDecode(&job);
    if (rows)
        rows->finish();
    throwIfFailed(job);
    return applyOrientation(job.image, orientation);
}

QByteArray encodeJpeg(const PixelImage& image, int quality)
{
    if (image.isNull())
        throw CodecError("Cannot encode an empty image as JPEG");
    EncodeJob job;
    job.pixels = image.constData();
    job.width = image.width();
    job.height = image.height();
    job.stride = image.stride();
    job.layout = JCS_EXT_RGBA;
    return encodePixels(job, quality);
}

QByteArray encodeJpeg(const QImage& image, int quality)
{
    if (image.isNull())
        throw CodecError("Cannot encode an empty image as JPEG");
    const QImage::Format format = image.format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return encodeJpeg(fromQImage(image), quality);
    EncodeJob job;
    job.pixels = image.constBits();
    job.width = image.width();
    job.height = image.height();
    job.stride = image.bytesPerLine();
    job.layout = argb32Layout();
    return encodePixels(job, quality);
}

struct JpegRowEncoder::State {
    // The caller's image, read in place; never copied, or the painter's first write would
    // give the canvas new pixels.
    const QImage* image = nullptr;
    EncodeJob job;
    int quality = 0;
    std::mutex mutex;
    std::condition_variable more;
    int ready = 0;
    std::function<void(int)> awaitRows;
    QByteArray result;
    std::exception_ptr error;
    std::thread thread;

    void run()
    {
        try {
            if (!job.pixels) {
                // Other formats are converted once every row is final.
                awaitRows(std::numeric_limits<int>::max());
                result = encodeJpeg(*image, quality);
                return;
            }
            result = encodePixels(job, quality);
        } catch (...) {
            error = std::current_exception();
        }
    }
};

JpegRowEncoder::JpegRowEncoder(const QImage& image, int quality) : _state(std::make_unique<State>())
{
    State& s = *_state;
    s.image = &image;
    s.quality = quality;
    const QImage::Format format = image.format();
    if (!image.isNull() && (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                            format == QImage::Format_ARGB32_Premultiplied)) {
        s.job.pixels = image.constBits();
        s.job.width = image.width();
        s.job.height = image.height();
        s.job.stride = image.bytesPerLine();
        s.job.layout = argb32Layout();
        s.job.awaitRows = &s.awaitRows;
    }
    s.awaitRows = [&s](int rows) {
        std::unique_lock lock(s.mutex);
        s.more.wait(lock, [&] { return s.ready >= rows; });
    };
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
    {
        std::lock_guard lock(s.mutex);
        if (rows <= s.ready)
            return;
        s.ready = rows;
    }
    s.more.notify_all();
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
