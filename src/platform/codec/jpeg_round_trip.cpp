// The JPEG round trip without its entropy coding. Huffman coding is lossless: a decoder gets
// back exactly the quantised coefficients its encoder made. So the encoder's blocks are handed
// straight to a decoder, a row of 8 × 8 blocks at a time, and no bit of image data is coded
// or parsed. With every component sampled 1 × 1, a block depends on its own 8 × 8 pixels only
// (the last row and column pad the bottom and right edges), so bands of block rows go through
// encoders and decoders of their own on the kernel pool and give the pixels of one whole
// encode and decode.

#include "platform/codec/jpeg_encode.h"

#include "platform/async/worker_pool.h"
#include "platform/codec/jpeg_library.h"
#include "platform/math/safe_clamp.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace quilra {

namespace {

struct BandJob {
    const std::uint8_t* in = nullptr;
    std::uint8_t* out = nullptr; // may be `in`: a block row is read before it is written
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;
    J_COLOR_SPACE outLayout = JCS_EXT_RGBA;
    int quality = 0;
    JBLOCK* blocks = nullptr; // room for one block row
    bool failed = false;
    std::string message;
};

void runBand(BandJob* job)
{
    jpeg_compress_struct enc;
    jpeg_decompress_struct dec;
    // Destroying a zeroed object does nothing, so a failure anywhere destroys both.
    std::memset(&enc, 0, sizeof enc);
    std::memset(&dec, 0, sizeof dec);
    JpegErrorManager err;
    JpegHeaderOutput header;
    JpegBlockSink sink;
    JpegBlockSource source;
    enc.err = &err.pub;
    dec.err = &err.pub;
    installJpegErrors(&err.pub);
    if (setjmp(err.jump)) {
        job->failed = true;
        job->message = err.message;
        jpeg_destroy_decompress(&dec);
        jpeg_destroy_compress(&enc);
        return;
    }
    jpeg_create_compress(&enc);
    installHeaderOutput(&enc, header);
    setJpegWriteParameters(&enc, job->width, job->height, JCS_EXT_RGBA, job->quality);
    jpeg_start_compress(&enc, TRUE);
    installBlockSink(&enc, sink);

    for (int y = 0; y < job->height; y += DCTSIZE) {
        const int n = std::min(DCTSIZE, job->height - y);
        JSAMPROW rows[DCTSIZE];
        for (int i = 0; i < n; ++i)
            rows[i] = const_cast<JSAMPROW>(job->in + (y + i) * job->stride);
        sink.next = job->blocks;
        jpeg_write_scanlines(&enc, rows, JDIMENSION(n));
        if (y == 0) {
            // The markers are all written once the first block row has gone through.
            jpeg_create_decompress(&dec);
            jpeg_mem_src(&dec, header.bytes, header.size());
            jpeg_read_header(&dec, TRUE);
            dec.out_color_space = job->outLayout;
            dec.dct_method = JDCT_ISLOW;
            jpeg_start_decompress(&dec);
            installBlockSource(&dec, source);
        }
        source.next = job->blocks;
        for (int got = 0; got < n;) {
            for (int i = got; i < n; ++i)
                rows[i] = job->out + (y + i) * job->stride;
            got += int(jpeg_read_scanlines(&dec, rows + got, JDIMENSION(n - got)));
        }
    }
    // Neither is finished: the encoder's end marker and the decoder's look for it would be
    // all that is left.
    jpeg_destroy_decompress(&dec);
    jpeg_destroy_compress(&enc);
}

// Rows [begin, end) of 4-byte pixels from `in` (R, G, B, A) to `out` (in `outLayout`), which
// may be `in`; `begin` on the block grid, and `end` too unless it is the last row.
void roundTripRows(const std::uint8_t* in, std::uint8_t* out, int width, int height, int begin, int end,
                   J_COLOR_SPACE outLayout, int quality)
{
    const std::unique_ptr<JBLOCK[]> blocks(new JBLOCK[jpegBlocksPerRow(width)]);
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * 4;
    BandJob job;
    job.in = in + std::ptrdiff_t(begin) * stride;
    job.out = out + std::ptrdiff_t(begin) * stride;
    job.width = width;
    job.height = std::min(height, end) - begin;
    job.stride = stride;
    job.outLayout = outLayout;
    job.quality = safeClamp(quality, 1, 100);
    job.blocks = blocks.get();
    runBand(&job);
    if (job.failed)
        throw CodecError("Could not encode JPEG: " + job.message);
}

void roundTrip(const std::uint8_t* in, std::uint8_t* out, int width, int height, J_COLOR_SPACE outLayout,
               int quality)
{
    const int blockRows = (height + DCTSIZE - 1) / DCTSIZE;
    parallelRows(blockRows, [&](int begin, int end) {
        roundTripRows(in, out, width, height, begin * DCTSIZE, end * DCTSIZE, outLayout, quality);
    }, 4);
}

} // namespace

PixelImage jpegRoundTrip(const PixelImage& image, int quality)
{
    if (image.isNull())
        throw CodecError("Cannot encode an empty image as JPEG");
    checkJpegEncodable(image.width(), image.height());
    PixelImage out = PixelImage::uninitialized(image.width(), image.height());
    roundTrip(image.constData(), out.data(), image.width(), image.height(), JCS_EXT_RGBA, quality);
    return out;
}

void jpegRoundTripPremultipliedRows(std::uint8_t* pixels, int width, int height, int begin, int end, int quality)
{
    checkJpegEncodable(width, height);
    if (begin % DCTSIZE != 0 || (end % DCTSIZE != 0 && end != height) || begin < 0 || end > height)
        throw std::invalid_argument("round-trip rows off the block grid");
    if (begin < end)
        roundTripRows(pixels, pixels, width, height, begin, end, argb32Layout(), quality);
}

QImage jpegRoundTripPremultiplied(PixelImage image, int quality)
{
    if (image.isNull())
        throw CodecError("Cannot encode an empty image as JPEG");
    checkJpegEncodable(image.width(), image.height());
    // Every pixel comes back opaque, so the stored values are the premultiplied ones.
    std::uint8_t* pixels = image.data();
    roundTrip(pixels, pixels, image.width(), image.height(), argb32Layout(), quality);
    // The QImage is the pixels' only owner, so it may be written in place.
    auto* keeper = new PixelImage(std::move(image));
    return QImage(
        keeper->data(), keeper->width(), keeper->height(), keeper->stride(), QImage::Format_ARGB32_Premultiplied,
        [](void* info) { delete static_cast<PixelImage*>(info); }, keeper);
}

} // namespace quilra
