#pragma once

// Bytes for damaged and hostile files, shared by the tests and the hostile-file generator:
// PNG chunks that may lie about their length, PNGs whose image data goes on past their rows,
// and progressive JPEGs with extra scans.

#include "platform/codec/pixel_image.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>

#include <jpeglib.h>

namespace quilra::test {

QByteArray bigEndian32(quint32 v);

// The CRC-32 a PNG chunk carries over its type and data.
quint32 pngCrc32(const QByteArray& bytes);

// One PNG chunk; `declaredLength`, when given, stands in the length field instead of the
// data's true length.
QByteArray pngChunk(const QByteArray& type, const QByteArray& data, std::optional<quint32> declaredLength = {});

// The zlib stream of `bytes`, at the best compression.
QByteArray zlibCompressed(const QByteArray& bytes);

// Text chunks. A zTXt chunk takes its text already deflated (zlibCompressed), so that one
// stream serves many chunks.
QByteArray textChunk(const QByteArray& key, const QByteArray& text);
QByteArray compressedTextChunk(const QByteArray& key, const QByteArray& zlibStream);

// The text chunks with which a cached thumbnail names its file (Thumb::URI, Thumb::MTime,
// Thumb::Size).
QByteArray thumbnailKeyChunks(const QByteArray& uri, qint64 mtime, qint64 size);

// `count` chunks one after the other, the i-th made by `chunk(i)`.
QByteArray repeatedChunks(int count, const std::function<QByteArray(int i)>& chunk);

// An 8-bit RGB or grey PNG written here, for files no encoder writes: `chunks` (whole
// chunks) between its header and its image data, which comes in IDAT chunks of 8 KiB. With
// `zerosPastRows`, that many zero bytes follow the rows in the same deflate stream, checksum
// and all: a run deflated once and repeated, so that a gibibyte of them takes about a
// megabyte of file.
struct CraftedPng {
    int width = 1;
    int height = 1;
    bool grey = false; // the blue of `colour`
    bool interlaced = false;
    std::function<unsigned(int x, int y)> colour = [](int, int) { return 0u; }; // 0xRRGGBB
    QByteArray chunks;
    qint64 zerosPastRows = 0;
};
QByteArray craftedPng(const CraftedPng& spec);

// An RGB one of one colour.
QByteArray craftedRgbPng(int width, int height, unsigned rgb, const QByteArray& chunks = {}, qint64 zerosPastRows = 0);

// A JPEG written by libjpeg itself, row by row from four-byte pixels in `layout` (`row(y)`):
// `configure` sets the compressor's parameters, its size and input already given.
QByteArray libjpegCompress(int width, int height, J_COLOR_SPACE layout,
                           const std::function<void(jpeg_compress_struct&)>& configure,
                           const std::function<const std::uint8_t*(int y)>& row);

// A JPEG written by libjpeg itself from rows of four-byte pixels (`row(y)`), RGBA or CMYK (with
// the Adobe marker libjpeg writes for CMYK), for files the app's own encoder never writes.
enum class JpegSamples { rgba, cmyk };
QByteArray libjpegFile(int width, int height, JpegSamples samples, int quality, bool progressive,
                       const std::function<const std::uint8_t*(int y)>& row);

// `image` as a progressive JPEG at quality 90.
QByteArray progressiveJpeg(const PixelImage& image);

// The file with its first scan (SOS marker to the next marker) repeated `copies` times.
QByteArray withRepeatedFirstScan(const QByteArray& jpeg, int copies);

} // namespace quilra::test
