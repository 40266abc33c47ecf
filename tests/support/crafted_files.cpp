#include "support/crafted_files.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace quilra::test {

QByteArray bigEndian32(quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

quint32 pngCrc32(const QByteArray& bytes)
{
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
    return bigEndian32(declaredLength.value_or(quint32(data.size()))) + body + bigEndian32(pngCrc32(body));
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
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 4;
    cinfo.in_color_space = layout;
    configure(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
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
    while (end + 1 < jpeg.size()
           && !(uchar(jpeg[end]) == 0xFF && uchar(jpeg[end + 1]) != 0 && (uchar(jpeg[end + 1]) < 0xD0 || uchar(jpeg[end + 1]) > 0xD7)))
        ++end;
    const QByteArray scan = jpeg.mid(sos, end - sos);
    return jpeg.left(sos) + scan.repeated(copies) + jpeg.mid(end);
}

} // namespace quilra::test
