/*
 * Builds the raw bytes of test PNGs and JPEGs by hand or through zlib and libjpeg. PNG pieces are
 * big-endian length fields, CRC-32 checksums and chunks; craftedPng joins them around the rows
 * from storedRows, deflated through deflateInto and split into IDAT chunks. JPEGs come from
 * libjpeg writing into memory, and withRepeatedFirstScan then edits the finished bytes. The
 * functions share no state, so they can be called in any order.
 */
#include "support/crafted_files.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <jpeglib.h>
#include <stdexcept>
#include <zlib.h>

namespace quilra::test {

QByteArray bigEndian32(quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

quint32 pngCrc32(const QByteArray& bytes)
{
    // The register starts as all ones and is inverted at the end. 0u - (crc & 1u) is all ones when
    // the bit shifted out is 1 and zero otherwise, so the reflected polynomial is XORed in only
    // for a 1 bit, with no branch.
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray pngChunk(const QByteArray& type, const QByteArray& data, std::optional<quint32> declaredLength)
{
    const QByteArray body = type + data;
    // The length field counts the data alone, while the CRC covers the type and the data.
    return bigEndian32(declaredLength.value_or(quint32(data.size()))) + body + bigEndian32(pngCrc32(body));
}

namespace {

// Runs `bytes` through `stream` with `flush`, appending what comes out to `out`.
void deflateInto(z_stream& stream, const QByteArray& bytes, int flush, QByteArray& out)
{
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    // The 64 KiB buffer is refilled while deflate leaves it full, since more output may be
    // pending. Under Z_FINISH it is also refilled until deflate reports Z_STREAM_END.
    char buffer[1 << 16];
    int status = Z_OK;
    do {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = deflate(&stream, flush);
        if (status == Z_STREAM_ERROR)
            throw std::runtime_error("deflate failed");
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    } while (stream.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
}

} // namespace

QByteArray zlibCompressed(const QByteArray& bytes)
{
    z_stream stream{};
    if (deflateInit(&stream, 9) != Z_OK)
        throw std::runtime_error("deflateInit failed");
    QByteArray out;
    deflateInto(stream, bytes, Z_FINISH, out);
    deflateEnd(&stream);
    return out;
}

QByteArray textChunk(const QByteArray& key, const QByteArray& text)
{
    return pngChunk("tEXt", key + '\0' + text);
}

QByteArray compressedTextChunk(const QByteArray& key, const QByteArray& zlibStream)
{
    // The two zero bytes are the keyword's terminator and compression method 0.
    return pngChunk("zTXt", key + QByteArray("\0\0", 2) + zlibStream);
}

QByteArray thumbnailKeyChunks(const QByteArray& uri, qint64 mtime, qint64 size)
{
    return textChunk("Thumb::URI", uri) + textChunk("Thumb::MTime", QByteArray::number(mtime))
        + textChunk("Thumb::Size", QByteArray::number(size));
}

QByteArray repeatedChunks(int count, const std::function<QByteArray(int i)>& chunk)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += chunk(i);
    return out;
}

namespace {

// The filtered rows (filter type none) as the PNG stores them, pass after pass when
// interlaced.
QByteArray storedRows(const CraftedPng& spec)
{
    struct Pass {
        int x0, dx, y0, dy;
    };
    static constexpr Pass whole[] = {{0, 1, 0, 1}};
    // Each pass is {first column, column step, first row, row step}, the seven Adam7 passes in
    // file order.
    static constexpr Pass adam7[] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                                     {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};
    QByteArray rows;
    const Pass* first = spec.interlaced ? std::begin(adam7) : std::begin(whole);
    const Pass* last = spec.interlaced ? std::end(adam7) : std::end(whole);
    for (const Pass* p = first; p != last; ++p) {
        if (p->x0 >= spec.width)
            continue; // an empty pass has no rows at all
        for (int y = p->y0; y < spec.height; y += p->dy) {
            // Each stored row starts with filter type 0.
            rows.append('\0');
            for (int x = p->x0; x < spec.width; x += p->dx) {
                const unsigned rgb = spec.colour(x, y);
                // A grey pixel takes the low byte of `colour`, its blue.
                if (spec.grey)
                    rows.append(char(rgb));
                else
                    rows.append(char(rgb >> 16)).append(char(rgb >> 8)).append(char(rgb));
            }
        }
    }
    return rows;
}

} // namespace

QByteArray craftedPng(const CraftedPng& spec)
{
    const QByteArray rows = storedRows(spec);
    z_stream stream{};
    if (deflateInit(&stream, 9) != Z_OK)
        throw std::runtime_error("deflateInit failed");
    QByteArray deflated;
    // The checksum is kept apart from deflate because the zero block goes into the output many
    // times, but deflate reads its input only once. Its own trailer would therefore not match the
    // data a decoder inflates.
    uLong adler = adler32(1, reinterpret_cast<const Bytef*>(rows.constData()), uInt(rows.size()));
    // A full flush leaves nothing for later blocks to refer back to: the run's blocks may be
    // repeated as they are.
    constexpr qint64 run = 1 << 20;
    const qint64 runs = spec.zerosPastRows / run;
    // Example: zerosPastRows of 2.5 MiB gives runs = 2 and a rest of 0.5 MiB. The rows end in a
    // full flush, so the zero block starts on a byte boundary with an empty history.
    deflateInto(stream, rows, runs > 0 ? Z_FULL_FLUSH : Z_NO_FLUSH, deflated);
    if (runs > 0) {
        const QByteArray zeros(qsizetype(run), '\0');
        const uLong runAdler = adler32(1, reinterpret_cast<const Bytef*>(zeros.constData()), uInt(run));
        QByteArray block;
        // The megabyte of zeros is compressed once into `block`. Only the copies in the loop reach
        // `deflated`, and each adds one run to the combined checksum.
        deflateInto(stream, zeros, Z_FULL_FLUSH, block);
        for (qint64 i = 0; i < runs; ++i) {
            deflated += block;
            adler = adler32_combine(adler, runAdler, run);
        }
    }
    const QByteArray rest(qsizetype(spec.zerosPastRows % run), '\0');
    deflateInto(stream, rest, Z_FINISH, deflated);
    deflateEnd(&stream);
    adler = adler32_combine(adler, adler32(1, reinterpret_cast<const Bytef*>(rest.constData()), uInt(rest.size())),
                            z_off_t(rest.size()));
    // This drops zlib's own Adler-32, which covers only the input deflate saw, and puts in its
    // place the checksum over every byte a decoder inflates.
    deflated.chop(4);
    deflated += bigEndian32(quint32(adler));

    const char colourType = spec.grey ? 0 : 2;
    // The IHDR fields in order are width, height, bit depth 8, colour type (0 grey, 2 RGB),
    // compression 0, filter 0 and the interlace flag.
    const QByteArray header = bigEndian32(quint32(spec.width)) + bigEndian32(quint32(spec.height)) + QByteArray(1, 8)
        + QByteArray(1, colourType) + QByteArray(2, 0) + QByteArray(1, spec.interlaced ? 1 : 0);
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + spec.chunks;
    constexpr qsizetype idatBytes = 8192;
    // The stream is cut at fixed 8192-byte steps regardless of deflate's block edges, and the last
    // IDAT may be shorter.
    for (qsizetype at = 0; at < deflated.size(); at += idatBytes)
        png += pngChunk("IDAT", deflated.mid(at, idatBytes));
    return png + pngChunk("IEND", {});
}

QByteArray craftedRgbPng(int width, int height, unsigned rgb, const QByteArray& chunks, qint64 zerosPastRows)
{
    CraftedPng spec;
    spec.width = width;
    spec.height = height;
    spec.colour = [rgb](int, int) { return rgb; };
    spec.chunks = chunks;
    spec.zerosPastRows = zerosPastRows;
    return craftedPng(spec);
}

QByteArray libjpegCompress(int width, int height, J_COLOR_SPACE layout,
                           const std::function<void(jpeg_compress_struct&)>& configure,
                           const std::function<const std::uint8_t*(int y)>& row)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With a null pointer, jpeg_mem_dest has libjpeg allocate the output with malloc. That is why
    // the bytes are copied and the buffer is released with std::free.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    // The layout is set before `configure` runs because jpeg_set_defaults derives the JPEG colour
    // space and components from in_color_space.
    cinfo.input_components = 4;
    cinfo.in_color_space = layout;
    configure(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // JSAMPROW is a non-const pointer type, so the caller's const row is cast to fit it.
        JSAMPROW r = const_cast<JSAMPROW>(row(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    return bytes;
}

QByteArray libjpegFile(int width, int height, JpegSamples samples, int quality, bool progressive,
                       const std::function<const std::uint8_t*(int y)>& row)
{
    // JCS_EXT_RGBA is libjpeg-turbo's four-byte RGB input, whose fourth byte is ignored.
    return libjpegCompress(width, height, samples == JpegSamples::cmyk ? JCS_CMYK : JCS_EXT_RGBA,
                           [&](jpeg_compress_struct& cinfo) {
                               jpeg_set_defaults(&cinfo);
                               jpeg_set_quality(&cinfo, quality, TRUE);
                               if (progressive)
                                   jpeg_simple_progression(&cinfo);
                           },
                           row);
}

QByteArray progressiveJpeg(const PixelImage& image)
{
    return libjpegFile(image.width(), image.height(), JpegSamples::rgba, 90, true,
                       [&image](int y) { return image.row(y); });
}

QByteArray withRepeatedFirstScan(const QByteArray& jpeg, int copies)
{
    const qsizetype sos = jpeg.indexOf("\xFF\xDA");
    qsizetype end = sos + 2;
    // The scan, SOS header included, runs until the first 0xFF followed by a byte other than 0x00
    // (a stuffed byte) or 0xD0–0xD7 (restart markers). Those two cases occur inside entropy-coded
    // data, so restart intervals stay within the scan.
    while (end + 1 < jpeg.size()
           && !(uchar(jpeg[end]) == 0xFF && uchar(jpeg[end + 1]) != 0 && (uchar(jpeg[end + 1]) < 0xD0 || uchar(jpeg[end + 1]) > 0xD7)))
        ++end;
    const QByteArray scan = jpeg.mid(sos, end - sos);
    // With copies = 3 the first scan appears three times in a row, and copies = 1 returns the file
    // unchanged.
    return jpeg.left(sos) + scan.repeated(copies) + jpeg.mid(end);
}

} // namespace quilra::test
