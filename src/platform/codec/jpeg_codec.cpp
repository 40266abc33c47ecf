// libjpeg-turbo through the libjpeg API. Errors leave libjpeg by longjmp, so the functions
// that call it keep only plain data in their frames; results go into caller-owned jobs.

#include "platform/codec/jpeg_decode.h"
#include "platform/codec/jpeg_encode.h"

#include "platform/async/worker_pool.h"
#include "platform/codec/codec_error.h"
#include "platform/codec/colour_profile_read.h"
#include "platform/codec/image_decode.h"
#include "platform/codec/jpeg_band_idct.h"
#include "platform/codec/jpeg_library.h"
#include "platform/codec/orientation.h"
#include "platform/codec/qimage_bridge.h"
#include "platform/math/safe_clamp.h"

#include <csetjmp>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include <jerror.h>

namespace quilra {

namespace {

// Camera and web files have about ten scans; every further scan costs a pass over the
// whole coefficient buffer, so a file with hundreds of them is hostile, not a photo.
constexpr int maxScans = 100;

using ErrorManager = JpegErrorManager;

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

enum class Failure { none, libjpeg, budget, stopped };

struct DecodeJob {
    const unsigned char* data = nullptr;
    unsigned long size = 0;
    int orientation = 1;
    const std::function<QSize(QSize)>* wanted = nullptr;
    const DecodedRows* rows = nullptr;
    const ColourStatement* statement = nullptr; // what the JPEG and its caller state of its colours
    SrgbConversionPtr colour; // into sRGB, decided once the pixels' colour model is known
    SrgbConversionPtr* deferred = nullptr; // where the picture's conversion goes instead of being done
    bool mayConvertInBands = true; // else everything is deferred
    bool colourInBands = false; // converted where the blocks become pixels
    bool whole = false; // a warning of damage fails the decode
    PixelImage image;
    std::unique_ptr<JpegBandIdct> bands; // when the decoded blocks become pixels on the kernel pool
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
    case Failure::stopped:
        throw CodecError("JPEG decoding stopped");
    case Failure::none:
        break;
    }
}

void invert(std::uint8_t* row, int width)
{
    for (int i = 0; i < 4 * width; ++i)
        row[i] = std::uint8_t(255 - row[i]);
}

// Rows [begin, end) are decoded: they are turned into sRGB (unless that is left to the caller
// or done in bands) and handed on; false when the one they go to wants no more.
bool rowsDone(DecodeJob* job, int begin, int end)
{
    if (job->colour && !job->deferred && !job->colourInBands) {
        PixelImage& image = job->image;
        const SrgbConversion& colour = *job->colour;
        // CMYK goes lcms's whole way, several times the work a pixel: a band's rows are
        // shared out one by one.
        parallelRows(
            end - begin, [&](int b, int e) { colour.convertRows(image, begin + b, begin + e); }, colour.cmyk() ? 1 : 16);
    }
    if (!job->rows)
        return true;
    job->rows->rows(job->image, begin, end);
    if (job->rows->stopped && job->rows->stopped()) {
        job->failure = Failure::stopped;
        return false;
    }
    return true;
}

// The rest of a started decompression with the blocks turned into pixels on the kernel pool,
// rows handed on as their bands are done; libjpeg is left as its own reading of every row
// would leave it, so that finishing reads on to the end marker as it would.
void decodeInBands(j_decompress_ptr cinfo, DecodeJob* job, int band)
{
    JpegBandIdct& bands = *job->bands;
    JBLOCKROW mcu[D_MAX_BLOCKS_IN_MCU];
    int handed = 0;
    for (JDIMENSION row = 0; row < cinfo->total_iMCU_rows; ++row) {
        JBLOCK* blocks = bands.blockRow(int(row));
        for (JDIMENSION m = 0; m < cinfo->MCUs_per_row; ++m) {
            for (int b = 0; b < cinfo->blocks_in_MCU; ++b)
                mcu[b] = blocks + std::ptrdiff_t(m) * cinfo->blocks_in_MCU + b;
            // A memory source never suspends: data that runs out reads as the end marker.
            (*cinfo->entropy->decode_mcu)(cinfo, mcu);
        }
        ++cinfo->input_iMCU_row;
        bands.rowsIn(int(row) + 1);
        const int done = bands.pixelRowsDone();
        if (done - handed >= band) {
            if (!rowsDone(job, handed, done))
                return;
            handed = done;
        }
    }
    (*cinfo->inputctl->finish_input_pass)(cinfo);
    job->message = bands.finish();
    if (!job->message.empty()) {
        job->failure = Failure::libjpeg;
        return;
    }
    if (handed < int(cinfo->output_height))
        rowsDone(job, handed, int(cinfo->output_height));
    cinfo->output_scanline = cinfo->output_height;
}

void runDecode(DecodeJob* job)
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
    cinfo.err = &err.pub;
    installJpegErrors(&err.pub);
    err.warningsFail = job->whole;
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
    const PixelModel model = cmyk                 ? PixelModel::cmyk
        : cinfo.jpeg_color_space == JCS_GRAYSCALE ? PixelModel::grey
                                                  : PixelModel::rgb;
    job->colour = srgbConversionFor(*job->statement, model);
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_calc_output_dimensions(&cinfo);

    job->image = PixelImage::uninitialized(int(cinfo.output_width), int(cinfo.output_height));
    jpeg_start_decompress(&cinfo);
    const int width = int(cinfo.output_width);
    // Rows are handed on in bands of about 1 MiB, few enough to cost nothing to hand over.
    const int band = std::max(8, int((1 << 20) / (4LL * std::max(1, width))) & ~7);
    const bool inBands = JpegBandIdct::suits(&cinfo);
    // A full-size RGB picture's colours are converted where its blocks become pixels, while
    // they are at hand; the rest (a reduced one's, CMYK inks) are left to a caller that reduces
    // them further or works on them in bands.
    const bool rgbaColour = job->colour && !cmyk; // converted in RGBA pixels, not on the way to them
    job->colourInBands = rgbaColour && inBands && scale == 8 && job->mayConvertInBands;
    if (job->colour && !job->colourInBands && job->deferred)
        *job->deferred = job->colour;
    if (inBands) {
        job->bands = std::make_unique<JpegBandIdct>(&cinfo, job->data, job->size, job->image,
                                                    job->colourInBands ? job->colour.get() : nullptr);
        decodeInBands(&cinfo, job, band);
        if (job->failure == Failure::none)
            jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    int handed = 0;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[8];
        const int first = int(cinfo.output_scanline);
        const int n = std::min<int>(8, int(cinfo.output_height) - first);
        for (int i = 0; i < n; ++i)
            rows[i] = job->image.row(first + i);
        const int got = int(jpeg_read_scanlines(&cinfo, rows, JDIMENSION(n)));
        // Adobe's CMYK JPEGs store the inks inverted.
        for (int i = 0; cmyk && cinfo.saw_Adobe_marker && i < got; ++i)
            invert(rows[i], width);
        const int done = int(cinfo.output_scanline);
        if (done - handed >= band || done == int(cinfo.output_height)) {
            if (!rowsDone(job, handed, done)) {
                jpeg_destroy_decompress(&cinfo);
                return;
            }
            handed = done;
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

// `deferred`: where the picture's conversion goes instead of being done (all of it without
// `inBands`); `whole`: a warning of damage fails the decode.
PixelImage decodeJpegWith(const QByteArray& bytes, int orientation, const std::function<QSize(QSize)>& wanted,
                          const DecodedRows* rows, const ColourStatement& otherwise, SrgbConversionPtr* deferred,
                          bool whole = false, bool inBands = true)
{
    ColourStatement statement = jpegColour(bytes);
    statement.insert(statement.end(), otherwise.begin(), otherwise.end());
    DecodeJob job;
    job.statement = &statement;
    job.deferred = deferred;
    job.mayConvertInBands = inBands;
    job.whole = whole;
    if (deferred)
        *deferred = nullptr;
    job.data = reinterpret_cast<const unsigned char*>(bytes.constData());
    job.size = static_cast<unsigned long>(bytes.size());
    job.orientation = orientation;
    job.wanted = &wanted;
    job.rows = rows;
    runDecode(&job);
    // Nothing may write the pixels after this, whichever way the decoding ended.
    if (job.bands)
        job.bands->finish();
    if (rows)
        rows->finish(job.failure == Failure::none);
    throwIfFailed(job);
    return applyOrientation(job.image, orientation);
}

} // namespace

PixelImage decodeJpeg(const QByteArray& bytes, int orientation, const std::function<QSize(QSize)>& wanted,
                      const DecodedRows* rows, const ColourStatement& otherwise)
{
    return decodeJpegWith(bytes, orientation, wanted, rows, otherwise, nullptr);
}

PixelImage decodeJpegUnconverted(const QByteArray& bytes, int orientation, const std::function<QSize(QSize)>& wanted,
                                 const DecodedRows* rows, SrgbConversionPtr& colour, bool convertInBands)
{
    return decodeJpegWith(bytes, orientation, wanted, rows, {}, &colour, false, convertInBands);
}

PixelImage decodeWholeJpeg(const QByteArray& bytes, int orientation, const std::function<QSize(QSize)>& wanted,
                           const ColourStatement& otherwise)
{
    return decodeJpegWith(bytes, orientation, wanted, nullptr, otherwise, nullptr, true);
}

QByteArray encodeJpeg(const PixelImage& image, int quality)
{
    if (image.isNull())
        throw CodecError("Cannot encode an empty image as JPEG");
    return encodeJpegInBands(image.constData(), image.stride(), image.width(), image.height(), JCS_EXT_RGBA,
                             safeClamp(quality, 1, 100));
}

QByteArray encodeJpeg(const QImage& image, int quality)
{
    if (image.isNull())
        throw CodecError("Cannot encode an empty image as JPEG");
    const QImage::Format format = image.format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return encodeJpeg(fromQImage(image), quality);
    return encodeJpegInBands(image.constBits(), image.bytesPerLine(), image.width(), image.height(), argb32Layout(),
                             safeClamp(quality, 1, 100));
}

} // namespace quilra
