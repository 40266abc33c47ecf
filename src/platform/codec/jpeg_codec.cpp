// libjpeg-turbo through the libjpeg API. Errors leave libjpeg by longjmp, so the functions
// that call it keep only plain data in their frames; results go into caller-owned jobs.

#include "platform/codec/jpeg_decode.h"
#include "platform/codec/jpeg_encode.h"

#include "platform/codec/codec_error.h"
#include "platform/codec/image_decode.h"
#include "platform/codec/orientation.h"
#include "platform/math/safe_clamp.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <jpeglib.h>
#include <jerror.h>

namespace quilra {

namespace {

// A progressive file with this many scans is hostile, not a photo.
constexpr int maxScans = 1000;

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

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

// A file cut short fails the decode: the rest of the picture would be grey. Damage that
// libjpeg recovers from at the next restart marker (a few blocks lost, the photo otherwise
// whole) is decoded as every viewer shows it.
void onMessage(j_common_ptr cinfo, int level)
{
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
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

void installErrors(jpeg_error_mgr* pub)
{
    jpeg_std_error(pub);
    pub->error_exit = onError;
    pub->emit_message = onMessage;
}

enum class Failure { none, libjpeg, budget };

struct DecodeJob {
    const unsigned char* data = nullptr;
    unsigned long size = 0;
    int orientation = 1;
    const std::function<QSize(QSize)>* wanted = nullptr;
    PixelImage image;
    Failure failure = Failure::none;
    std::string message;
    long long width = 0;
    long long height = 0;
};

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
    installErrors(&err.pub);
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
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

struct EncodeJob {
    const PixelImage* image = nullptr;
    int quality = 0;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    bool failed = false;
    std::string message;
};

void runEncode(EncodeJob* job)
{
    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = &err.pub;
    installErrors(&err.pub);
    if (setjmp(err.jump)) {
        job->failed = true;
        job->message = err.message;
        jpeg_destroy_compress(&cinfo);
        return;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &job->out, &job->outSize);
    cinfo.image_width = JDIMENSION(job->image->width());
    cinfo.image_height = JDIMENSION(job->image->height());
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, JCS_YCbCr);
    for (int i = 0; i < cinfo.num_components; ++i) {
        cinfo.comp_info[i].h_samp_factor = 1;
        cinfo.comp_info[i].v_samp_factor = 1;
    }
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.optimize_coding = FALSE;
    cinfo.write_JFIF_header = TRUE;
    cinfo.JFIF_major_version = 1;
    cinfo.JFIF_minor_version = 1;
    cinfo.density_unit = 0;
    cinfo.X_density = 1;
    cinfo.Y_density = 1;
    cinfo.write_Adobe_marker = FALSE;
    jpeg_set_quality(&cinfo, job->quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const std::uint8_t* base = job->image->constData();
    const std::ptrdiff_t stride = job->image->stride();
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[16];
        const int first = int(cinfo.next_scanline);
        const int n = std::min<int>(16, int(cinfo.image_height) - first);
        for (int i = 0; i < n; ++i)
            rows[i] = const_cast<JSAMPROW>(base + (first + i) * stride);
        jpeg_write_scanlines(&cinfo, rows, JDIMENSION(n));
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
}

} // namespace

PixelImage decodeJpeg(const QByteArray& bytes, int orientation, const std::function<QSize(QSize)>& wanted)
{
    DecodeJob job;
    job.data = reinterpret_cast<const unsigned char*>(bytes.constData());
    job.size = static_cast<unsigned long>(bytes.size());
    job.orientation = orientation;
    job.wanted = &wanted;
    runDecode(&job);
    switch (job.failure) {
    case Failure::libjpeg:
        throw CodecError("Damaged JPEG image: " + job.message);
    case Failure::budget:
        throw CodecError("Image too large to open (" + std::to_string(job.width) + " × " +
                         std::to_string(job.height) + " pixels)");
    case Failure::none:
        break;
    }
    return applyOrientation(job.image, orientation);
}

QByteArray encodeJpeg(const PixelImage& image, int quality)
{
    if (image.isNull())
        throw CodecError("Cannot encode an empty image as JPEG");
    if (image.width() > JPEG_MAX_DIMENSION || image.height() > JPEG_MAX_DIMENSION)
        throw CodecError("Image too large for JPEG (" + std::to_string(image.width()) + " × " +
                         std::to_string(image.height()) + " pixels)");
    EncodeJob job;
    job.image = &image;
    job.quality = safeClamp(quality, 1, 100);
    runEncode(&job);
    QByteArray result;
    if (!job.failed)
        result = QByteArray(reinterpret_cast<const char*>(job.out), qsizetype(job.outSize));
    std::free(job.out);
    if (job.failed)
        throw CodecError("Could not encode JPEG: " + job.message);
    return result;
}

} // namespace quilra
