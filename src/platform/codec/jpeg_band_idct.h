#pragma once

// The second half of decoding a JPEG, on the kernel pool. In a sequential Huffman-coded JPEG
// whose one scan holds every component sampled 1 × 1, a row of 8 × 8 blocks gives its 8 rows
// of pixels (fewer at a reduced scale) by itself: no upsampling reaches into the rows around
// it. So the decoding thread only reads the entropy-coded blocks, a row of blocks at a time,
// and bands of those rows are turned into pixels (dequantised, inverse DCT, colour
// conversion) by decompressors of their own that take the blocks in place of their entropy
// decoder, while the decoding thread reads on. Their pixels are those of one decompressor
// going through the picture.

#include "platform/async/band_queue.h"
#include "platform/codec/colour_profile.h"
#include "platform/codec/jpeg_library.h"
#include "platform/codec/pixel_image.h"
#include "platform/memory/large_buffer.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace quilra {

class JpegBandIdct {
public:
    // Whether the picture of `cinfo` (started, to `JCS_EXT_RGBA`, at a scale in eighths) is
    // decoded this way: at three eighths of its size or more, with a kernel pool of more
    // than one thread to do it.
    static bool suits(j_decompress_ptr cinfo);

    // For `cinfo` (started; suits), whose source is the `size` bytes at `data`, which must
    // outlive this: pixel rows go to `image`, of the picture's size, turned into sRGB by
    // `colour` when given (it must outlive this too).
    JpegBandIdct(j_decompress_ptr cinfo, const unsigned char* data, unsigned long size, PixelImage& image,
                 const SrgbConversion* colour = nullptr);

    // Zeroed room for the blocks of block row `row` (every MCU's blocks in turn); rows come in
    // order from one thread. While too many bands are out it runs a waiting one on this
    // thread, or waits for one to finish.
    JBLOCK* blockRow(int row);
    // Block rows [0, rows) are in: the bands they complete go to the kernel pool.
    void rowsIn(int rows);
    // Pixel rows from the top whose bands are done.
    int pixelRowsDone();
    // Runs the bands still waiting on this thread, then waits for those under way; after it
    // nothing touches the image. Returns the first failure of a band, or an empty string.
    // Bands never handed on (the decoding stopped early) are left as they are.
    std::string finish();

private:
    // Turns the band's blocks into pixels; on the thread that took it.
    void _decode(int band);

    const unsigned char* const _data;
    const unsigned long _size;
    PixelImage& _image;
    const SrgbConversion* const _colour;
    const int _height;
    const int _scale;             // pixel rows of a block row
    const int _blockRows;
    const std::size_t _rowBlocks; // blocks in one block row
    const int _bandRows;          // block rows in a band
    const int _maxOut;            // bands with blocks held at once

    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<LargeBuffer> _blocks; // each band's, while it holds them
    std::vector<char> _done;
    std::vector<LargeBuffer> _spare;
    int _out = 0;        // bands holding blocks
    int _handed = 0;     // bands handed on
    int _donePrefix = 0; // bands from the top that are done
    std::string _failure;
    BandQueue _queue; // last, so that it is finished before the rest goes
};

} // namespace quilra
