#pragma once

// libjpeg plumbing shared by the codec's JPEG files. Errors leave libjpeg by longjmp, so the
// functions that call it keep only plain data in their frames.

#include <csetjmp>
#include <cstdio>

#include <QSysInfo>

#include <jpeglib.h>

namespace quilra {

struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Errors jump to the manager's `jump` with the message formatted; a file cut short is an
// error, except where only its end marker is missing.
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

} // namespace quilra
