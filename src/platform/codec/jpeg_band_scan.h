#pragma once

// The Huffman coding of a picture's one scan, band by band on any thread, put back together
// into the bytes a single compressor writes. A band's compressor has the whole picture's
// parameters and codes only the band's MCUs. Its DC predictions start from zero, so the
// band's DC coefficients are shifted by the DC values the band before ends with: the
// differences it codes are then those of one compressor going through the picture. After
// the band it codes one MCU of its own whose code ends in a 0 bit; libjpeg pads the last
// byte with 1 bits, so that 0 marks where the band's bits end. The bands' bits end to end,
// with the byte stuffing and the padding done anew, are the scan.

#include "platform/codec/jpeg_library.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quilra {

// A band's bits, without byte stuffing: `bitCount` of them, the first in the top bit.
struct JpegCodedBand {
    std::vector<std::uint8_t> bytes;
    std::size_t bitCount = 0;
};

// The DC coefficient each component's last block in a run of blocks ends with.
using JpegDcValues = std::array<int, MAX_COMPONENTS>;

// The last DC values of the `blockRows` rows of blocks at `blocks` (every MCU's blocks in turn,
// as JpegBlockSink keeps them) of a picture written with setJpegWriteParameters.
JpegDcValues lastJpegDcValues(const JBLOCK* blocks, int width, int blockRows);

// Codes block rows [firstRow, firstRow + blockRows) of a width × height picture written with
// setJpegWriteParameters(layout, quality), whose blocks are at `blocks` (their DC coefficients
// are changed), following a band that ends in `previous` (zeros for the first). With
// `header`, the markers before the scan go there. False with `message` when libjpeg fails.
bool codeJpegBand(int width, int height, J_COLOR_SPACE layout, int quality, int firstRow, int blockRows,
                  JBLOCK* blocks, const JpegDcValues& previous, JpegCodedBand& band, QByteArray* header,
                  std::string& message);

// Appends the bands' bits to `out`, stuffed, and ends the scan and the file.
class JpegScanWriter {
public:
    explicit JpegScanWriter(QByteArray& out) : _out(out) {}

    void append(const JpegCodedBand& band);
    // Pads the last byte with 1 bits and writes the end marker.
    void finish();

private:
    QByteArray& _out;
    std::uint32_t _pending = 0; // the low `_pendingBits` bits, not yet a whole byte
    int _pendingBits = 0;
};

} // namespace quilra
