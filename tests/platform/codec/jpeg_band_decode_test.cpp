/*
 * Checks the band-wise JPEG decoder against libjpeg reading every row itself. writeJpeg encodes
 * test patterns in chosen layouts, libjpegPixels gives the reference pixels at a chosen scale, and
 * RowRecorder copies each band the decoder hands on. A band copied at handoff must equal the same
 * rows of the final image, so no row may be handed on before it is final. The bands must run from
 * row 0 to the last row without gaps or overlaps.
 */
#include "platform/codec/codec_error.h"
#include "platform/codec/jpeg_decode.h"

#include "codec_fixtures.h"
#include "support/crafted_files.h"

#include <gtest/gtest.h>

#include <jpeglib.h>

#include <vector>

using namespace quilra;

namespace {

// How writeJpeg lays out the compressed file; the defaults give one-by-one sampling in colour with
// no restart markers.
struct Layout {
    int samples = 1; // 1: every component 1 × 1; 2: chroma 2 × 2
    bool grey = false;
    // Restart markers every this many rows of MCUs; 0 leaves them out.
    int restartRows = 0;
    // Restart markers every this many MCUs; 0 leaves them out.
    int restartMcus = 0;
};

// `image` written by libjpeg itself at quality 92 in `layout`.
QByteArray writeJpeg(const PixelImage& image, const Layout& layout)
{
    return test::libjpegCompress(
        image.width(), image.height(), JCS_EXT_RGBA,
        [&layout](jpeg_compress_struct& cinfo) {
            jpeg_set_defaults(&cinfo);
            if (layout.grey)
                jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
            for (int c = 0; c < cinfo.num_components; ++c) {
                // Only the first component, the luma, takes the sampling factor, so samples = 2
                // gives chroma at half the resolution in both directions.
                cinfo.comp_info[c].h_samp_factor = c == 0 ? layout.samples : 1;
                cinfo.comp_info[c].v_samp_factor = c == 0 ? layout.samples : 1;
            }
            cinfo.restart_in_rows = layout.restartRows;
            cinfo.restart_interval = unsigned(layout.restartMcus);
            jpeg_set_quality(&cinfo, 92, TRUE);
        },
        [&image](int y) { return image.row(y); });
}

// What libjpeg gives reading every row itself, warnings and its fill for missing data
// included.
PixelImage libjpegPixels(const QByteArray& bytes, unsigned eighths = 8)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    // Warnings for the cut and damaged cases are dropped, so libjpeg carries on with its fill and
    // the reference includes it.
    err.emit_message = [](j_common_ptr, int) {};
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_RGBA;
    cinfo.dct_method = JDCT_ISLOW;
    // libjpeg scales the output by eighths / 8, rounding up: at 2/8 a 3000 × 2000 image gives 750
    // × 500.
    cinfo.scale_num = eighths;
    cinfo.scale_denom = 8;
    jpeg_start_decompress(&cinfo);
    PixelImage image = PixelImage::uninitialized(int(cinfo.output_width), int(cinfo.output_height));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = image.row(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    // Abort ends the decompression without reading on to the end of the stream.
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return image;
}

// Copies each band of rows as it is handed on, to show whether it was final by then.
struct RowRecorder {
    std::vector<std::pair<int, int>> bands;
    std::vector<PixelImage> copies;
    bool finished = false;

    DecodedRows rows()
    {
        // The copy is taken when the band is handed on; later comparison with the final image
        // shows whether any of these rows changed afterwards.
        return {[this](PixelImage& image, int begin, int end) {
                    bands.emplace_back(begin, end);
                    PixelImage copy = PixelImage::uninitialized(image.width(), end - begin);
                    for (int y = begin; y < end; ++y)
                        std::copy(image.row(y), image.row(y) + image.stride(), copy.row(y - begin));
                    copies.push_back(std::move(copy));
                },
                [this](bool) { finished = true; }};
    }
};

} // namespace

// The decoder turns rows of blocks into pixels on the kernel pool where the layout lets it;
// whatever the layout, its pixels and the rows it hands on are those of libjpeg reading
// every row itself.
TEST(JpegBandDecode, GivesLibjpegsOwnPixelsAndHandsOnFinalRowsInOrder)
{
    const PixelImage wide = test::blockPattern(3000, 2000, 5);
    const PixelImage odd = test::blockPattern(1001, 733, 3);
    const QByteArray whole = writeJpeg(wide, {});
    struct Case {
        const char* what;
        QByteArray jpeg;
        unsigned eighths = 8; // the scale the decoder is asked for
    };
    const Case cases[] = {
        {"Y/Cb/Cr 1 × 1, many bands", whole},
        {"at 2/8", whole, 2},
        {"at 5/8, odd size", writeJpeg(odd, {}), 5},
        {"at 1/8", whole, 1},
        {"odd size", writeJpeg(odd, {})},
        {"restart marker every row", writeJpeg(odd, {.restartRows = 1})},
        {"restart marker every 7 MCUs", writeJpeg(odd, {.restartMcus = 7})},
        {"greyscale", writeJpeg(odd, {.grey = true})},
        {"chroma 2 × 2 (row by row)", writeJpeg(odd, {.samples = 2})},
        {"cut short at 60 %", whole.left(whole.size() * 6 / 10)},
        {"a byte of data damaged", [&whole] {
             QByteArray damaged = whole;
             damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x5A);
             return damaged;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RowRecorder recorder;
        const DecodedRows rows = recorder.rows();
        // Maps the full size to the size libjpeg gives at eighths / 8, rounding up: 1001 × 733 at
        // 5/8 gives (5005 + 7) / 8 = 626 by (3665 + 7) / 8 = 459. An empty size asks for the full
        // scale.
        const auto wanted = [&c](QSize full) {
            return c.eighths == 8 ? QSize()
                                  : QSize(int((full.width() * c.eighths + 7) / 8), int((full.height() * c.eighths + 7) / 8));
        };
        const PixelImage decoded = decodeJpeg(c.jpeg, 1, wanted, &rows);
        const PixelImage expected = libjpegPixels(c.jpeg, c.eighths);
        ASSERT_EQ(decoded, expected);
        EXPECT_TRUE(recorder.finished);
        int next = 0;
        for (std::size_t i = 0; i < recorder.bands.size(); ++i) {
            const auto [begin, end] = recorder.bands[i];
            // Each band must start where the previous one ended, and the first at row 0.
            ASSERT_EQ(begin, next);
            ASSERT_GT(end, begin);
            for (int y = begin; y < end; ++y)
                ASSERT_TRUE(std::equal(decoded.row(y), decoded.row(y) + decoded.stride(),
                                       recorder.copies[i].row(y - begin)))
                    << "row " << y << " handed on before it was final";
            next = end;
        }
        // The bands together must cover every row of the decoded image.
        EXPECT_EQ(next, decoded.height());
    }
}

TEST(JpegBandDecode, AFileEndingInItsFirstRowOfBlocksStillFails)
{
    const QByteArray jpeg = writeJpeg(test::blockPattern(3000, 2000, 5), {});
    // 0xFF 0xDA is the JPEG start-of-scan marker.
    const qsizetype scan = jpeg.indexOf("\xFF\xDA");
    ASSERT_GT(scan, 0);
    // Only 400 bytes past the marker remain, so the file ends inside its first row of blocks;
    // decodeJpeg must throw instead of returning an image of fill.
    EXPECT_THROW(decodeJpeg(jpeg.left(scan + 400), 1, [](QSize) { return QSize(); }), CodecError);
}
