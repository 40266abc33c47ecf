/*
 * Writes PNG files with libpng into a QByteArray through a custom write callback. buildPng packs
 * every row of a PngSpec's samples up front and hands them to png_write_png, adding PLTE and tRNS
 * when the spec has them; buildSolidPng streams one reused row per line. Both turn a libpng error,
 * which arrives as a longjmp back to the setjmp point, into a std::runtime_error after freeing the
 * write structures.
 */
#include "support/png_builder.h"

#include <png.h>
#include <zlib.h>

#include <stdexcept>

namespace quilra::test {

namespace {

void append(png_structp png, png_bytep data, std::size_t length)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

void flush(png_structp) {}

// One row packed as libpng expects it: samples of under 8 bits share bytes, high bits
// first; 16-bit samples are big-endian.
std::vector<png_byte> packRow(const PngSpec& spec, int y)
{
    const int channels = channelsOf(spec.colourType);
    const std::size_t perRow = std::size_t(spec.width) * std::size_t(channels);
    // Bytes per row round the row's bits up: 5 samples of 2 bits are 10 bits, so 2 bytes.
    std::vector<png_byte> row((perRow * std::size_t(spec.depth) + 7) / 8);
    for (std::size_t i = 0; i < perRow; ++i) {
        const std::uint16_t v = spec.samples[std::size_t(y) * perRow + i];
        if (spec.depth == 16) {
            row[2 * i] = png_byte(v >> 8);
            row[2 * i + 1] = png_byte(v);
        } else if (spec.depth == 8) {
            row[i] = png_byte(v);
        } else {
            const std::size_t bit = i * std::size_t(spec.depth);
            // Sub-byte samples go in from the high bits: at depth 2, sample 3 starts at bit 6 and
            // is shifted left by 8 - 2 - 6 = 0 into the low bits of byte 0.
            row[bit / 8] |= png_byte(v << (8 - spec.depth - int(bit % 8)));
        }
    }
    return row;
}

} // namespace

int channelsOf(int colourType)
{
    switch (colourType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    // Grey (0) and palette (3) have one channel per pixel, as does any unrecognised type.
    default: return 1;
    }
}

std::vector<std::uint16_t> noiseSamples(const PngSpec& spec, std::uint32_t seed, int limit)
{
    const std::size_t count = std::size_t(spec.width) * std::size_t(spec.height) * std::size_t(channelsOf(spec.colourType));
    // A limit below 1 falls back to the full range of the depth, for example 16 values at depth 4.
    const std::uint32_t range = limit > 0 ? std::uint32_t(limit) : (1u << spec.depth);
    std::vector<std::uint16_t> samples(count);
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::uint16_t& s : samples) {
        state = state * 1664525u + 1013904223u;
        // A linear congruential step; the low 8 bits are dropped before the modulo, and the same
        // seed always gives the same samples.
        s = std::uint16_t((state >> 8) % range);
    }
    return samples;
}

QByteArray buildPng(const PngSpec& spec)
{
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<std::vector<png_byte>> rows;
    for (int y = 0; y < spec.height; ++y)
        rows.push_back(packRow(spec, y));
    // The pointers reference the row vectors, which must stay alive until png_write_png has run.
    std::vector<png_bytep> pointers;
    for (auto& r : rows)
        pointers.push_back(r.data());
    std::vector<png_color> palette;
    for (const auto& c : spec.palette)
        palette.push_back(png_color{c[0], c[1], c[2]});
    std::vector<png_byte> alphas(spec.paletteAlpha.begin(), spec.paletteAlpha.end());
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("buildPng: libpng refused the image");
    }
    png_set_write_fn(png, &out, append, flush);
    // Indices past the palette are written on purpose by some tests.
    png_set_check_for_invalid_index(png, 0);
    png_set_IHDR(png, info, png_uint_32(spec.width), png_uint_32(spec.height), spec.depth, spec.colourType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    // For a grey image libpng reads the gray field; red also takes the first value for an RGB key.
    png_color_16 transparent{};
    if (spec.transparent) {
        transparent.gray = (*spec.transparent)[0];
        transparent.red = (*spec.transparent)[0];
        transparent.green = (*spec.transparent)[1];
        transparent.blue = (*spec.transparent)[2];
    }
    // tRNS is written with palette alphas, a colour key, or both when both are given.
    if (!alphas.empty() || spec.transparent)
        png_set_tRNS(png, info, alphas.empty() ? nullptr : alphas.data(), int(alphas.size()),
                     spec.transparent ? &transparent : nullptr);
    png_set_rows(png, info, pointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

QByteArray buildSolidPng(int width, int height, unsigned rgb, const std::vector<std::pair<QByteArray, QByteArray>>& texts)
{
    QByteArray out;
    std::vector<png_byte> row(std::size_t(width) * 3);
    for (std::size_t x = 0; x < std::size_t(width); ++x) {
        row[3 * x] = png_byte(rgb >> 16);
        row[3 * x + 1] = png_byte(rgb >> 8);
        row[3 * x + 2] = png_byte(rgb);
    }
    std::vector<png_text> chunks;
    for (const auto& [key, text] : texts) {
        png_text t{};
        t.compression = PNG_TEXT_COMPRESSION_NONE;
        // The key and text pointers borrow the QByteArrays in texts, which outlive the write.
        t.key = const_cast<char*>(key.constData());
        t.text = const_cast<char*>(text.constData());
        t.text_length = std::size_t(text.size());
        chunks.push_back(t);
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("buildSolidPng: libpng refused the image");
    }
    png_set_write_fn(png, &out, append, flush);
    // Rows equal to the one above filter to zeros, which run-length coding takes at once.
    png_set_filter(png, 0, PNG_FILTER_UP);
    png_set_compression_strategy(png, Z_RLE);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!chunks.empty())
        png_set_text(png, info, chunks.data(), int(chunks.size()));
    png_write_info(png, info);
    // The same row is written for each line, so memory stays at one row whatever the height.
    for (int y = 0; y < height; ++y)
        png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace quilra::test
