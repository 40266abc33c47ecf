#pragma once

#include "platform/codec/codec_error.h"
#include "platform/codec/pixel_image.h"

#include <QByteArray>

namespace quilra {

// Baseline JPEG, 8 bits, Y/Cb/Cr all sampled 1×1, the standard tables scaled for `quality`
// (limited to 1..100) by the IJG rule, standard Huffman tables, a JFIF 1.1 header without
// density units or thumbnail, and no other metadata. Alpha is dropped.
QByteArray encodeJpeg(const PixelImage& image, int quality);

} // namespace quilra
