#pragma once

#include "platform/async/row_wave.h"
#include "platform/codec/convolution.h"
#include "platform/codec/pixel_image.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace quilra {

// One pass of a chain of neighbourhood passes: each output row reads the input rows at most
// `radius` away. run(in, out, scratch, begin, end, width, height) writes output rows
// [begin, end) of an image `height` rows high from `in`, which holds every row they read;
// `scratch` holds the same rows as `in`, for the pass's own use.
struct RowPass {
    int radius = 0;
    std::function<void(RowWindow in, RowWindow out, RowWindow scratch, int begin, int end, int width, int height)> run;
};

// A chain of neighbourhood passes over one image, in place, giving exactly the bytes of
// running each pass over the whole image in turn, but without a second image: bands of rows
// go through the whole chain at once, each from its own rows and the rows around it as they
// were before any pass. A band's start takes aside the rows below it (the band after writes
// over them) and its own last rows for the band after, and takes over those the band before
// kept, so that bands start one after another from the top; their work may then run at once.
// A band's rows, and the halo() rows below it, must hold their input by its start.
class BandPasses {
public:
    static constexpr int bandRows = 64;

    // Throws std::invalid_argument when the passes reach further than a band.
    BandPasses(PixelImage& image, std::vector<RowPass> passes);
    ~BandPasses();
    BandPasses(const BandPasses&) = delete;
    BandPasses& operator=(const BandPasses&) = delete;

    // Rows the chain reads past a band's end.
    int halo() const { return _halo; }
    // The chain as a stage of a RowWave over the image's rows.
    RowStage stage();

    // Band [begin, end) of bandRows rows from the top: start in band order, one at a time,
    // then work, which writes the band's rows.
    void start(int begin, int end);
    void work(int begin, int end);

private:
    struct Window;
    struct Kept;

    std::unique_ptr<Window> _takeWindow();
    void _giveWindow(std::unique_ptr<Window> window);
    std::uint8_t* _row(int y) const { return _pixels + std::ptrdiff_t(y) * _rowBytes; }

    std::uint8_t* const _pixels;
    const int _width;
    const int _height;
    const std::ptrdiff_t _rowBytes;
    const std::vector<RowPass> _passes;
    int _halo = 0;
    std::unique_ptr<Kept> _kept;
    std::mutex _mutex;
    std::map<int, std::unique_ptr<Window>> _started; // by band
    std::vector<std::unique_ptr<Window>> _spare;
};

// The passes one after the other over the whole of `image`, in place: bands of BandPasses on
// the kernel pool.
void runPassesInBands(PixelImage& image, const std::vector<RowPass>& passes);

} // namespace quilra
