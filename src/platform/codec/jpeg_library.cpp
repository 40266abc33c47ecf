#include "platform/codec/jpeg_library.h"

#include "platform/codec/codec_error.h"
#include "platform/memory/large_buffer.h"

#include <algorithm>
#include <cstring>

#include <jerror.h>

namespace quilra {

void checkJpegEncodable(int width, int height)
{
    if (width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
        throw CodecError("The picture is " + std::to_string(width) + " × " + std::to_string(height) +
                         " pixels, but a JPEG side holds at most 65,500 pixels");
}

namespace {

using ErrorManager = JpegErrorManager;

[[noreturn]] void failWith(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void onError(j_common_ptr cinfo)
{
    failWith(cinfo);
}

// True when the data ran out before a single row of MCUs of the first scan was whole: in
// the markers before the image data (the first scan's header included), or inside the
// first row, so that the decoder would give nothing but its fill. A picture of one row of
// MCUs is whole up to its end marker there.
bool endsBeforeTheFirstRow(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor)
        return false;
    const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number < 1)
        return true;
    return d->input_scan_number == 1 && d->input_iMCU_row == 0 && d->total_iMCU_rows > 1;
}

// A file cut short (an interrupted copy) gives the rows that were decoded and the rest in
// the decoder's fill, as libjpeg delivers it; only a file that yields no row fails. Damage
// that libjpeg recovers from at the next restart marker (a few blocks lost, the photo
// otherwise whole) is decoded as every viewer shows it.
void onMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;
    if (reinterpret_cast<ErrorManager*>(cinfo->err)->warningsFail
        || (cinfo->err->msg_code == JWRN_JPEG_EOF && endsBeforeTheFirstRow(cinfo)))
        failWith(cinfo);
}

} // namespace

void installJpegErrors(jpeg_error_mgr* pub)
{
    reinterpret_cast<ErrorManager*>(pub)->warningsFail = false;
    jpeg_std_error(pub);
    pub->error_exit = onError;
    pub->emit_message = onMessage;
}

void setJpegWriteParameters(jpeg_compress_struct* cinfo, int width, int height, J_COLOR_SPACE layout, int quality)
{
    cinfo->image_width = JDIMENSION(width);
    cinfo->image_height = JDIMENSION(height);
    cinfo->input_components = 4;
    cinfo->in_color_space = layout;
    jpeg_set_defaults(cinfo);
    jpeg_set_colorspace(cinfo, JCS_YCbCr);
    for (int i = 0; i < cinfo->num_components; ++i) {
        cinfo->comp_info[i].h_samp_factor = 1;
        cinfo->comp_info[i].v_samp_factor = 1;
    }
    cinfo->dct_method = JDCT_ISLOW;
    cinfo->optimize_coding = FALSE;
    cinfo->write_JFIF_header = TRUE;
    cinfo->JFIF_major_version = 1;
    cinfo->JFIF_minor_version = 1;
    cinfo->density_unit = 0;
    cinfo->X_density = 1;
    cinfo->Y_density = 1;
    cinfo->write_Adobe_marker = FALSE;
    jpeg_set_quality(cinfo, quality, TRUE);
}

qsizetype jpegOutputCapacity(int width, int height, int quality)
{
    const qsizetype pixels = qsizetype(width) * height;
    const qsizetype perPixelTenths = quality >= 98 ? 30 : quality >= 90 ? 15 : 8;
    return pixels * perPixelTenths / 10 + 64 * 1024;
}

namespace {

// False when memory runs out; never throws (libjpeg is C).
bool growDestination(JpegByteArrayOutput* d) noexcept
{
    try {
        d->out->resize(d->out->size() + d->step);
        return true;
    } catch (...) {
        return false;
    }
}

void initDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<JpegByteArrayOutput*>(cinfo->dest);
    d->pub.next_output_byte = reinterpret_cast<JOCTET*>(d->out->data());
    d->pub.free_in_buffer = std::size_t(d->out->size());
}

boolean emptyDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<JpegByteArrayOutput*>(cinfo->dest);
    const qsizetype used = d->out->size();
    if (!growDestination(d))
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    d->pub.next_output_byte = reinterpret_cast<JOCTET*>(d->out->data()) + used;
    d->pub.free_in_buffer = std::size_t(d->out->size() - used);
    return TRUE;
}

void termDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<JpegByteArrayOutput*>(cinfo->dest);
    // Shrinking keeps the buffer where it is.
    d->out->resize(d->out->size() - qsizetype(d->pub.free_in_buffer));
}

void startSink(j_compress_ptr, boolean) {}

boolean keepBlocks(j_compress_ptr cinfo, JBLOCKROW* mcu)
{
    auto* sink = reinterpret_cast<JpegBlockSink*>(cinfo->entropy);
    for (int b = 0; b < cinfo->blocks_in_MCU; ++b)
        std::memcpy(sink->next++, mcu[b], sizeof(JBLOCK));
    return TRUE;
}

void finishSink(j_compress_ptr) {}

void startSource(j_decompress_ptr) {}

boolean giveBlocks(j_decompress_ptr cinfo, JBLOCKROW* mcu)
{
    auto* source = reinterpret_cast<JpegBlockSource*>(cinfo->entropy);
    for (int b = 0; b < cinfo->blocks_in_MCU; ++b)
        std::memcpy(mcu[b], source->next++, sizeof(JBLOCK));
    return TRUE;
}

void initHeader(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<JpegHeaderOutput*>(cinfo->dest);
    d->pub.next_output_byte = d->bytes;
    d->pub.free_in_buffer = sizeof d->bytes;
}

boolean headerOverflow(j_compress_ptr cinfo)
{
    ERREXIT(cinfo, JERR_BUFFER_SIZE);
    return FALSE;
}

void termHeader(j_compress_ptr) {}

} // namespace

void reserveJpegOutput(JpegByteArrayOutput& output, QByteArray& bytes, int width, int height, int quality)
{
    const qsizetype capacity = jpegOutputCapacity(width, height, quality);
    bytes = QByteArray(capacity, Qt::Uninitialized);
    if (capacity >= qsizetype(largeBufferThreshold))
        adviseHugePages(bytes.data(), std::size_t(capacity));
    output.out = &bytes;
    output.step = capacity / 2 + 64 * 1024;
    output.pub.init_destination = initDestination;
    output.pub.empty_output_buffer = emptyDestination;
    output.pub.term_destination = termDestination;
}

void trimJpegOutput(QByteArray& bytes)
{
    // For a large buffer the C library does that by remapping, without copying.
    if (bytes.capacity() - bytes.size() > 256 * 1024)
        bytes.squeeze();
}

void installBlockSink(j_compress_ptr cinfo, JpegBlockSink& sink)
{
    sink.pub.start_pass = startSink;
    sink.pub.encode_mcu = keepBlocks;
    sink.pub.finish_pass = finishSink;
    cinfo->entropy = &sink.pub;
}

void installBlockSource(j_decompress_ptr cinfo, JpegBlockSource& source)
{
    source.pub.start_pass = startSource;
    source.pub.decode_mcu = giveBlocks;
    source.pub.insufficient_data = FALSE;
    cinfo->entropy = &source.pub;
}

void installHeaderOutput(j_compress_ptr cinfo, JpegHeaderOutput& header)
{
    header.pub.init_destination = initHeader;
    header.pub.empty_output_buffer = headerOverflow;
    header.pub.term_destination = termHeader;
    cinfo->dest = &header.pub;
}

bool encodeJpegBlocks(const std::uint8_t* pixels, std::ptrdiff_t stride, int width, int rows, J_COLOR_SPACE layout,
                      int quality, JBLOCK* blocks, std::string& message)
{
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
    JpegHeaderOutput header;
    JpegBlockSink sink;
    cinfo.err = &err.pub;
    installJpegErrors(&err.pub);
    if (setjmp(err.jump)) {
        message = err.message;
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    installHeaderOutput(&cinfo, header);
    setJpegWriteParameters(&cinfo, width, rows, layout, quality);
    jpeg_start_compress(&cinfo, TRUE);
    installBlockSink(&cinfo, sink);
    sink.next = blocks;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW lines[DCTSIZE];
        const int first = int(cinfo.next_scanline);
        const int n = std::min(DCTSIZE, rows - first);
        for (int i = 0; i < n; ++i)
            lines[i] = const_cast<JSAMPROW>(pixels + (first + i) * stride);
        jpeg_write_scanlines(&cinfo, lines, JDIMENSION(n));
    }
    // Not finished: the end marker would be all that is left.
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace quilra
