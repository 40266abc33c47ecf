#pragma once

#include "platform/codec/codec_error.h"
#include "platform/codec/pixel_image.h"

#include <QByteArray>
#include <QImage>

#include <memory>

namespace quilra {

// Baseline JPEG, 8 bits, Y/Cb/Cr all sampled 1×1, the standard tables scaled for `quality`
// (limited to 1..100) by the IJG rule, standard Huffman tables, a JFIF 1.1 header without
// density units or thumbnail, and no other metadata. Alpha is dropped.
QByteArray encodeJpeg(const PixelImage& image, int quality);

// The same from a QImage, read in place for 32-bit RGB formats: the stored colour values are
// encoded as they are (premultiplied ones too, which equal straight ones on an opaque image).
QByteArray encodeJpeg(const QImage& image, int quality);

// encodeJpeg(image, quality) while the rest of the image is still being painted: each band
// of rows declared final is taken to its DCT blocks on the kernel pool, and a thread of the
// encoder's own codes them in order. The image is read in place, never copied: it must live,
// unshared, with its pixels where they are, until finish() returns.
class JpegRowEncoder {
public:
    // What happens to rows once their blocks are made. `discard` gives their memory back to
    // the system as the encoder goes on (whole 2 MiB pages of it, read as zeros afterwards),
    // so that the growing output takes no more room than the rows it has used up; for an
    // image nobody reads again.
    enum class TakenRows { keep, discard };

    JpegRowEncoder(const QImage& image, int quality, TakenRows taken = TakenRows::keep);
    // Lets the encoder run to the end over whatever the rows hold, and waits for it.
    ~JpegRowEncoder();
    JpegRowEncoder(const JpegRowEncoder&) = delete;
    JpegRowEncoder& operator=(const JpegRowEncoder&) = delete;

    // Rows [0, rows) are final; from any thread.
    void rowsFinal(int rows);
    // Declares every row final and returns the encoded bytes; throws CodecError.
    QByteArray finish();
    // Stops without the bytes, for rows that will never be final: returns once nothing reads
    // the image any more. finish() is not called after it.
    void abandon();

private:
    struct State;
    std::unique_ptr<State> _state;
};

// What decoding encodeJpeg(image, quality) gives, at full size, without making the bytes:
// bands of rows are encoded and decoded at once on the kernel pool, the coefficients handed
// from encoder to decoder as they are.
PixelImage jpegRoundTrip(const PixelImage& image, int quality);
// The same pixels as an opaque ARGB32_Premultiplied image, which the canvas draws as it is,
// written over the given image's own pixels (unless another copy still reads them).
QImage jpegRoundTripPremultiplied(PixelImage image, int quality);
// Rows [begin, end) of that image made in place, from the `width` × `height` RGBA pixels at
// `pixels` (tightly packed) into ARGB32_Premultiplied ones, for a caller that goes down the
// picture in bands: `begin` a multiple of 8, `end` too unless it is `height`. The bands give
// the pixels of the whole picture's encode and decode.
void jpegRoundTripPremultipliedRows(std::uint8_t* pixels, int width, int height, int begin, int end, int quality);

} // namespace quilra
