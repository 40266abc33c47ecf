#include "platform/codec/jpeg_band_scan.h"

#include <algorithm>
#include <cstring>

#include <jerror.h>

namespace quilra {

namespace {

// Every picture written with setJpegWriteParameters has these: Y, Cb and Cr, one block each
// in every MCU.
constexpr int componentCount = 3;

// The canonical Huffman code of `symbol` in `table` (JPEG Annex C): its bits and length, or a
// length of 0 when the table has no such symbol.
struct Code {
    std::uint32_t bits = 0;
    int length = 0;
};

Code codeOf(const JHUFF_TBL& table, int symbol)
{
    std::uint32_t code = 0;
    int k = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < table.bits[length]; ++i, ++k, ++code) {
            if (table.huffval[k] == symbol)
                return {code, length};
        }
        code <<= 1;
    }
    return {};
}

// The MCU coded after a band: every block's DC unchanged (difference 0) and no AC
// coefficient, which is each component's DC code for 0 and its end-of-block code.
struct Marker {
    int length = 0;
    bool endsInZero = false;
};

Marker markerMcu(j_compress_ptr cinfo)
{
    Marker m;
    std::uint32_t last = 1;
    for (int b = 0; b < cinfo->blocks_in_MCU; ++b) {
        const jpeg_component_info* comp = cinfo->cur_comp_info[cinfo->MCU_membership[b]];
        const JHUFF_TBL* dc = cinfo->dc_huff_tbl_ptrs[comp->dc_tbl_no];
        const JHUFF_TBL* ac = cinfo->ac_huff_tbl_ptrs[comp->ac_tbl_no];
        if (!dc || !ac)
            return {};
        for (const Code c : {codeOf(*dc, 0), codeOf(*ac, 0)}) {
            if (c.length == 0)
                return {};
            m.length += c.length;
            last = c.bits & 1u;
        }
    }
    m.endsInZero = last == 0;
    return m;
}

// Takes the place of the band compressor's coefficient controller: hands the band's rows of
// blocks, DC shifted, to the entropy coder, then the marker MCU; other rows code nothing.
struct BandFeed {
    jpeg_c_coef_controller pub;
    JBLOCK* blocks = nullptr;
    int firstRow = 0;
    int blockRows = 0;
    const JpegDcValues* previous = nullptr;
    int row = 0;
};

void startFeed(j_compress_ptr, J_BUF_MODE) {}

boolean feedBand(j_compress_ptr cinfo, JSAMPIMAGE)
{
    auto* feed = reinterpret_cast<BandFeed*>(cinfo->coef);
    const int row = feed->row++ - feed->firstRow;
    if (row < 0 || row >= feed->blockRows)
        return TRUE;
    JBLOCK* blocks = feed->blocks + std::size_t(row) * cinfo->MCUs_per_row * std::size_t(cinfo->blocks_in_MCU);
    JBLOCKROW mcu[C_MAX_BLOCKS_IN_MCU];
    for (JDIMENSION m = 0; m < cinfo->MCUs_per_row; ++m) {
        for (int b = 0; b < cinfo->blocks_in_MCU; ++b) {
            JBLOCK* block = blocks + m * JDIMENSION(cinfo->blocks_in_MCU) + JDIMENSION(b);
            (*block)[0] = JCOEF((*block)[0] - (*feed->previous)[std::size_t(cinfo->MCU_membership[b])]);
            mcu[b] = block;
        }
        (*cinfo->entropy->encode_mcu)(cinfo, mcu);
    }
    if (row + 1 == feed->blockRows) {
        JBLOCK marker[C_MAX_BLOCKS_IN_MCU];
        std::memset(static_cast<void*>(marker), 0, sizeof marker);
        for (int b = 0; b < cinfo->blocks_in_MCU; ++b) {
            marker[b][0] = mcu[b][0][0]; // the difference to the last block: none
            mcu[b] = &marker[b];
        }
        (*cinfo->entropy->encode_mcu)(cinfo, mcu);
    }
    return TRUE;
}

// Where the entropy-coded data begins: just after the start-of-scan segment. Zero if the
// markers are not as libjpeg writes them.
std::size_t scanStart(const std::uint8_t* file, std::size_t size)
{
    std::size_t at = 2; // after SOI
    while (at + 4 <= size && file[at] == 0xFF) {
        const int marker = file[at + 1];
        const std::size_t length = std::size_t(file[at + 2]) << 8 | file[at + 3];
        at += 2 + length;
        if (marker == 0xDA)
            return at <= size ? at : 0;
    }
    return 0;
}

// Copies from `in` up to and with the next 0xFF byte, or to `last`, advancing both; true
// when it stopped after a 0xFF.
bool copyThroughFf(const std::uint8_t*& in, const std::uint8_t* last, std::uint8_t*& out)
{
    const auto* ff = static_cast<const std::uint8_t*>(std::memchr(in, 0xFF, std::size_t(last - in)));
    const std::uint8_t* runEnd = ff ? ff + 1 : last;
    std::memcpy(out, in, std::size_t(runEnd - in));
    out += runEnd - in;
    in = runEnd;
    return ff != nullptr;
}

// Writes `b`, and the 0x00 that stuffs it when it is 0xFF.
void putStuffed(std::uint8_t*& out, std::uint8_t b)
{
    *out++ = b;
    if (b == 0xFF)
        *out++ = 0x00;
}

struct CodeJob {
    int width = 0;
    int height = 0;
    J_COLOR_SPACE layout = JCS_EXT_RGBA;
    int quality = 0;
    BandFeed feed;
    JpegByteArrayOutput output;
    QByteArray file; // the band compressor's whole output
    Marker marker;
    bool failed = false;
    std::string message;
};

void runCode(CodeJob* job)
{
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
    cinfo.err = &err.pub;
    installJpegErrors(&err.pub);
    if (setjmp(err.jump)) {
        job->failed = true;
        job->message = err.message;
        jpeg_destroy_compress(&cinfo);
        return;
    }
    jpeg_create_compress(&cinfo);
    reserveJpegOutput(job->output, job->file, job->width, job->feed.blockRows * DCTSIZE, job->quality);
    cinfo.dest = &job->output.pub;
    setJpegWriteParameters(&cinfo, job->width, job->height, job->layout, job->quality);
    cinfo.raw_data_in = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    job->marker = markerMcu(&cinfo);
    if (cinfo.num_components != componentCount || cinfo.blocks_in_MCU != componentCount || !job->marker.endsInZero) {
        jpeg_destroy_compress(&cinfo);
        job->failed = true;
        job->message = "the band's end cannot be marked";
        return;
    }
    job->feed.pub.start_pass = startFeed;
    job->feed.pub.compress_data = feedBand;
    cinfo.coef = &job->feed.pub;
    JSAMPROW noRows[DCTSIZE] = {};
    JSAMPARRAY noPlanes[MAX_COMPONENTS] = {noRows, noRows, noRows, noRows};
    while (cinfo.next_scanline < cinfo.image_height)
        jpeg_write_raw_data(&cinfo, noPlanes, DCTSIZE);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
}

} // namespace

JpegDcValues lastJpegDcValues(const JBLOCK* blocks, int width, int blockRows)
{
    JpegDcValues dc{};
    if (blockRows <= 0)
        return dc;
    const std::size_t perRow = jpegBlocksPerRow(width);
    const JBLOCK* last = blocks + std::size_t(blockRows) * perRow - componentCount;
    for (int c = 0; c < componentCount; ++c)
        dc[std::size_t(c)] = last[c][0];
    return dc;
}

bool codeJpegBand(int width, int height, J_COLOR_SPACE layout, int quality, int firstRow, int blockRows,
                  JBLOCK* blocks, const JpegDcValues& previous, JpegCodedBand& band, QByteArray* header,
                  std::string& message)
{
    CodeJob job;
    job.width = width;
    job.height = height;
    job.layout = layout;
    job.quality = quality;
    job.feed.blocks = blocks;
    job.feed.firstRow = firstRow;
    job.feed.blockRows = blockRows;
    job.feed.previous = &previous;
    runCode(&job);
    if (job.failed) {
        message = job.message;
        return false;
    }
    const auto* file = reinterpret_cast<const std::uint8_t*>(job.file.constData());
    const auto size = std::size_t(job.file.size());
    const std::size_t start = scanStart(file, size);
    if (start == 0 || size < start + 2) {
        message = "the scan could not be found";
        return false;
    }
    if (header)
        *header = job.file.left(qsizetype(start));
    // The data without its stuffing, up to the end marker: runs between 0xFF bytes are
    // copied whole, and the 0x00 after each 0xFF left out.
    const std::size_t end = size - 2;
    band.bytes.resize(end - start);
    std::uint8_t* out = band.bytes.data();
    const std::uint8_t* in = file + start;
    const std::uint8_t* const last = file + end;
    while (in < last) {
        if (copyThroughFf(in, last, out) && in < last && *in == 0x00)
            ++in;
    }
    band.bytes.resize(std::size_t(out - band.bytes.data()));
    // The last 0 bit ends the marker MCU; only padding 1 bits follow it.
    std::size_t bits = band.bytes.size() * 8;
    while (bits > 0 && ((band.bytes[(bits - 1) / 8] >> (7 - (bits - 1) % 8)) & 1u))
        --bits;
    if (bits < std::size_t(job.marker.length)) {
        message = "the band's end marker is missing";
        return false;
    }
    band.bitCount = bits - std::size_t(job.marker.length);
    return true;
}

void JpegScanWriter::append(const JpegCodedBand& band)
{
    const std::size_t whole = band.bitCount / 8;
    // At most one stuffing byte for each byte.
    const qsizetype at = _out.size();
    _out.resize(at + qsizetype(2 * whole + 2));
    std::uint8_t* out = reinterpret_cast<std::uint8_t*>(_out.data()) + at;
    const std::uint8_t* in = band.bytes.data();
    const int shift = _pendingBits;
    if (shift == 0) {
        // Byte aligned: runs up to each 0xFF are copied whole, each 0xFF stuffed.
        const std::uint8_t* const last = in + whole;
        while (in < last) {
            if (copyThroughFf(in, last, out))
                *out++ = 0x00;
        }
    } else {
        // Each byte goes out with the pending bits in front of it; eight at a time where
        // none of the eight is 0xFF, which needs stuffing.
        std::uint32_t pending = _pending;
        std::size_t i = 0;
        for (; i + 8 <= whole; i += 8) {
            std::uint64_t next;
            std::memcpy(&next, in + i, 8);
            next = __builtin_bswap64(next); // the first byte on top
            const std::uint64_t word = (std::uint64_t(pending) << (64 - shift)) | (next >> shift);
            const std::uint64_t inverted = ~word;
            // A zero byte of `inverted` is a 0xFF byte of `word`.
            if (((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) != 0) {
                for (int k = 56; k >= 0; k -= 8)
                    putStuffed(out, std::uint8_t(word >> k));
            } else {
                const std::uint64_t bytes = __builtin_bswap64(word);
                std::memcpy(out, &bytes, 8);
                out += 8;
            }
            pending = std::uint32_t(next & ((1u << shift) - 1u));
        }
        for (; i < whole; ++i) {
            const std::uint32_t joined = (pending << 8) | in[i];
            putStuffed(out, std::uint8_t(joined >> shift));
            pending = joined & ((1u << shift) - 1u);
        }
        _pending = pending;
    }
    const int rest = int(band.bitCount % 8);
    if (rest > 0) {
        const std::uint32_t top = std::uint32_t(band.bytes[whole]) >> (8 - rest);
        _pending = (_pending << rest) | top;
        _pendingBits += rest;
        if (_pendingBits >= 8) {
            _pendingBits -= 8;
            putStuffed(out, std::uint8_t(_pending >> _pendingBits));
            _pending &= (1u << _pendingBits) - 1u;
        }
    }
    _out.resize(qsizetype(out - reinterpret_cast<std::uint8_t*>(_out.data())));
}

void JpegScanWriter::finish()
{
    if (_pendingBits > 0) {
        const int fill = 8 - _pendingBits;
        const auto b = std::uint8_t((_pending << fill) | ((1u << fill) - 1u));
        _out.append(char(b));
        if (b == 0xFF)
            _out.append('\0');
        _pending = 0;
        _pendingBits = 0;
    }
    _out.append(char(0xFF));
    _out.append(char(0xD9));
}

} // namespace quilra
