#include "platform/codec/jpeg_band_idct.h"

#include "platform/async/worker_pool.h"

#include <algorithm>
#include <cstring>

namespace quilra {

namespace {

// Bands of about 1 MiB of pixels and no more than 2 MiB of blocks, and never fewer than 4
// rows of blocks: few enough that setting up each one's decompressor costs little, small
// enough that the blocks waiting for their turn take little memory.
int bandBlockRows(j_decompress_ptr cinfo)
{
    const long long pixelBytes =
        std::max(1LL, (long long)cinfo->output_width * 4 * std::max(1, cinfo->min_DCT_scaled_size));
    const long long blockBytes =
        std::max(1LL, (long long)cinfo->MCUs_per_row * cinfo->blocks_in_MCU * (long long)sizeof(JBLOCK));
    const long long rows = std::min(((1 << 20) + pixelBytes - 1) / pixelBytes, (2LL << 20) / blockBytes);
    return int(std::clamp(rows, 4LL, 1LL << 20));
}

// Bands whose blocks are held at once, at most: on many cores, not many more than on few.
constexpr int maxBandsOut = 10;

// The smallest scale, in eighths, decoded in bands.
constexpr unsigned int minBandedScale = 3;

struct BandJob {
    const unsigned char* data = nullptr;
    unsigned long size = 0;
    unsigned int scale = DCTSIZE; // eighths
    const JBLOCK* blocks = nullptr;
    std::uint8_t* pixels = nullptr; // the band's first row
    std::ptrdiff_t stride = 0;
    int rows = 0;
    const SrgbConversion* colour = nullptr;
    bool failed = false;
    std::string message;
};

// The band's pixels from its blocks, by a decompressor of the picture's own header.
void runBand(BandJob* job)
{
    jpeg_decompress_struct dec;
    std::memset(&dec, 0, sizeof dec); // destroying a zeroed object does nothing
    JpegErrorManager err;
    JpegBlockSource source;
    dec.err = &err.pub;
    installJpegErrors(&err.pub);
    if (setjmp(err.jump)) {
        job->failed = true;
        job->message = err.message;
        jpeg_destroy_decompress(&dec);
        return;
    }
    jpeg_create_decompress(&dec);
    jpeg_mem_src(&dec, job->data, job->size);
    jpeg_read_header(&dec, TRUE);
    dec.out_color_space = JCS_EXT_RGBA;
    dec.dct_method = JDCT_ISLOW;
    dec.scale_num = job->scale;
    dec.scale_denom = DCTSIZE;
    jpeg_start_decompress(&dec);
    installBlockSource(&dec, source);
    source.next = job->blocks;
    for (int got = 0; got < job->rows;) {
        JSAMPROW rows[DCTSIZE];
        const int n = std::min(DCTSIZE, job->rows - got);
        for (int i = 0; i < n; ++i)
            rows[i] = job->pixels + std::ptrdiff_t(got + i) * job->stride;
        const int read = int(jpeg_read_scanlines(&dec, rows, JDIMENSION(n)));
        // Rows are packed: those just read are one run of pixels, still in the cache.
        if (job->colour && read > 0)
            job->colour->convertPixels(rows[0], read * int(job->stride / 4));
        got += read;
    }
    // The decompressor thinks the picture goes on: it is not finished, only destroyed.
    jpeg_destroy_decompress(&dec);
}

} // namespace

bool JpegBandIdct::suits(j_decompress_ptr cinfo)
{
    if (cinfo->progressive_mode || cinfo->arith_code || cinfo->inputctl->has_multiple_scans ||
        cinfo->data_precision != 8 || cinfo->quantize_colors || cinfo->out_color_space != JCS_EXT_RGBA ||
        cinfo->comps_in_scan != cinfo->num_components || cinfo->blocks_in_MCU != cinfo->num_components ||
        cinfo->max_h_samp_factor != 1 || cinfo->max_v_samp_factor != 1 || cinfo->scale_denom != DCTSIZE ||
        cinfo->scale_num < 1 || cinfo->scale_num > DCTSIZE || cinfo->min_DCT_scaled_size != int(cinfo->scale_num))
        return false;
    for (int c = 0; c < cinfo->num_components; ++c) {
        const jpeg_component_info& comp = cinfo->comp_info[c];
        if (comp.h_samp_factor != 1 || comp.v_samp_factor != 1 || comp.DCT_scaled_size != cinfo->min_DCT_scaled_size)
            return false;
    }
    // At an eighth or a quarter of the size the pixels of a band are too little work to pay
    // for setting up its decompressor: reading on alone is as fast and takes a core less.
    if (cinfo->scale_num < minBandedScale)
        return false;
    // Two bands at least, and a thread besides this one to work on them.
    return kernelPool().maxThreadCount() > 1 && int(cinfo->total_iMCU_rows) >= 2 * bandBlockRows(cinfo);
}

JpegBandIdct::JpegBandIdct(j_decompress_ptr cinfo, const unsigned char* data, unsigned long size, PixelImage& image,
                           const SrgbConversion* colour)
    : _data(data), _size(size), _image(image), _colour(colour), _height(int(cinfo->output_height)),
      _scale(cinfo->min_DCT_scaled_size), _blockRows(int(cinfo->total_iMCU_rows)),
      _rowBlocks(std::size_t(cinfo->MCUs_per_row) * std::size_t(cinfo->blocks_in_MCU)),
      _bandRows(bandBlockRows(cinfo)), _maxOut(std::min(2 * kernelPool().maxThreadCount() + 2, maxBandsOut)),
      _blocks(std::size_t((_blockRows + _bandRows - 1) / _bandRows)), _done(_blocks.size(), 0),
      _queue([this](int band, int) { _decode(band); })
{
}

JBLOCK* JpegBandIdct::blockRow(int row)
{
    LargeBuffer& blocks = _blocks[std::size_t(row / _bandRows)];
    if (row % _bandRows == 0) {
        std::unique_lock lock(_mutex);
        while (_out >= _maxOut) {
            lock.unlock();
            const bool ran = _queue.runWaiting();
            lock.lock();
            if (!ran && _out >= _maxOut)
                _changed.wait(lock);
        }
        ++_out;
        if (!_spare.empty()) {
            blocks = std::move(_spare.back());
            _spare.pop_back();
        }
    }
    if (!blocks)
        blocks = LargeBuffer(_rowBlocks * std::size_t(_bandRows) * sizeof(JBLOCK));
    JBLOCK* row0 = blocks.as<JBLOCK>() + std::size_t(row % _bandRows) * _rowBlocks;
    // The entropy decoder writes only the coefficients that are not zero.
    std::memset(static_cast<void*>(row0), 0, _rowBlocks * sizeof(JBLOCK));
    return row0;
}

void JpegBandIdct::rowsIn(int rows)
{
    const int total = int(_blocks.size());
    for (; _handed < total && (rows >= (_handed + 1) * _bandRows || rows >= _blockRows); ++_handed)
        _queue.add(_handed, _handed + 1);
}

void JpegBandIdct::_decode(int band)
{
    BandJob job;
    const int top = band * _bandRows * _scale;
    job.data = _data;
    job.size = _size;
    job.scale = unsigned(_scale);
    job.blocks = _blocks[std::size_t(band)].as<JBLOCK>();
    job.pixels = _image.row(top);
    job.stride = _image.stride();
    job.rows = std::min(_bandRows * _scale, _height - top);
    job.colour = _colour;
    // Whatever happens to the band, it is counted done: the decoding thread waits on that.
    try {
        runBand(&job);
    } catch (...) {
        job.failed = true;
    }
    {
        std::lock_guard lock(_mutex);
        _done[std::size_t(band)] = 1;
        _spare.push_back(std::move(_blocks[std::size_t(band)]));
        --_out;
        if (job.failed && _failure.empty())
            _failure = job.message.empty() ? std::string("a band could not be decoded") : job.message;
        while (_donePrefix < int(_done.size()) && _done[std::size_t(_donePrefix)])
            ++_donePrefix;
    }
    _changed.notify_all();
}

int JpegBandIdct::pixelRowsDone()
{
    std::lock_guard lock(_mutex);
    return std::min(_height, _donePrefix * _bandRows * _scale);
}

std::string JpegBandIdct::finish()
{
    _queue.finish();
    std::lock_guard lock(_mutex);
    _spare.clear();
    return _failure;
}

} // namespace quilra
