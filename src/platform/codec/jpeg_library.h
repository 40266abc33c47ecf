#pragma once

// libjpeg plumbing shared by the codec's JPEG files. Errors leave libjpeg by longjmp, so the
// functions that call it keep only plain data in their frames.

#include <QByteArray>
#include <QSysInfo>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>

#include <jpeglib.h>
// The interface of libjpeg's modules, for the entropy coder that keeps blocks instead of
// coding them.
#include <jpegint.h>

// The modules replaced here (entropy coders, coefficient controller) are those of
// libjpeg-turbo's libjpeg 6b interface; another library's internals would need them anew.
#if !defined(LIBJPEG_TURBO_VERSION_NUMBER) || JPEG_LIB_VERSION != 62
#error "the JPEG codec is written against libjpeg-turbo's libjpeg 6b interface"
#endif

namespace quilra {

struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool warningsFail = false; // every warning (data cut short, corrupt data) is an error
};

// Errors jump to the manager's `jump` with the message formatted; a file cut short decodes
// to what it holds, and is an error only where it ends before its first row of MCUs (or
// with `warningsFail`, wherever it ends).
void installJpegErrors(jpeg_error_mgr* pub);

// What every JPEG written here is: baseline, Y/Cb/Cr all sampled 1×1, `JDCT_ISLOW`, the
// standard tables scaled for `quality`, standard Huffman tables, a JFIF 1.1 header without
// density units, from 4-byte pixels in `layout`.
void setJpegWriteParameters(jpeg_compress_struct* cinfo, int width, int height, J_COLOR_SPACE layout, int quality);

// Throws CodecError for a side that a JPEG cannot hold.
void checkJpegEncodable(int width, int height);

// The libjpeg pixel layout of a 32-bit QImage: 0xAARRGGBB words are B, G, R, A in memory on
// little-endian machines and the other way round on big-endian ones.
constexpr J_COLOR_SPACE argb32Layout()
{
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB;
}

// An encoder's output, straight into a QByteArray reserved up front from the picture's size,
// so that a photo needs no regrowth at all; beyond that it grows in large steps.
struct JpegByteArrayOutput {
    jpeg_destination_mgr pub;
    QByteArray* out = nullptr;
    qsizetype step = 0;
};
// Bytes to reserve for a width × height picture at `quality`: about what quality 95 gives for
// a detailed photo, more at 100. Pages beyond what the encoder writes are never touched.
qsizetype jpegOutputCapacity(int width, int height, int quality);
// Reserves `bytes` for a width × height picture at `quality` and points `output` at it.
void reserveJpegOutput(JpegByteArrayOutput& output, QByteArray& bytes, int width, int height, int quality);
// Hands back what an over-estimate reserved.
void trimJpegOutput(QByteArray& bytes);

// Takes the place of a started compressor's entropy encoder and keeps the quantised blocks
// at `next` instead of coding them: every MCU's blocks (Y, Cb, Cr) in turn, a row of MCUs
// for each row of blocks, in the order the entropy coder takes them.
struct JpegBlockSink {
    jpeg_entropy_encoder pub;
    JBLOCK* next = nullptr;
};
void installBlockSink(j_compress_ptr cinfo, JpegBlockSink& sink);

// Takes the place of a started decompressor's entropy decoder and hands it blocks kept
// elsewhere instead of decoding them, from `next` on, in the order a JpegBlockSink keeps them.
struct JpegBlockSource {
    jpeg_entropy_decoder pub;
    const JBLOCK* next = nullptr;
};
void installBlockSource(j_decompress_ptr cinfo, JpegBlockSource& source);

// A destination for a compressor whose blocks go elsewhere: it keeps the markers before the
// scan (a few hundred bytes), from which a decoder takes its tables.
struct JpegHeaderOutput {
    jpeg_destination_mgr pub;
    JOCTET bytes[4096];
    unsigned long size() const { return static_cast<unsigned long>(pub.next_output_byte - bytes); }
};
void installHeaderOutput(j_compress_ptr cinfo, JpegHeaderOutput& header);

// Blocks in a row of blocks of a width-pixel picture.
inline std::size_t jpegBlocksPerRow(int width)
{
    return std::size_t((width + DCTSIZE - 1) / DCTSIZE) * 3;
}

// Encodes `rows` rows of 4-byte pixels in `layout` as setJpegWriteParameters does, up to its
// quantised blocks, into `blocks` (room for every row of blocks of the band). The band is
// whole rows of blocks, or the picture's last rows, so that the blocks are those of the
// whole picture. False with `message` set when libjpeg fails.
bool encodeJpegBlocks(const std::uint8_t* pixels, std::ptrdiff_t stride, int width, int rows, J_COLOR_SPACE layout,
                      int quality, JBLOCK* blocks, std::string& message);

// encodeJpeg of 4-byte pixels in `layout`: the bands' blocks made on the kernel pool, the
// coding on this thread. Throws CodecError.
QByteArray encodeJpegInBands(const std::uint8_t* pixels, std::ptrdiff_t stride, int width, int height,
                             J_COLOR_SPACE layout, int quality);

} // namespace quilra
