#pragma once

#include "platform/codec/pixel_image.h"

#include <functional>

namespace quilra {

// Hears of the rows a decoder has finished while it decodes the next, for work that treats
// each pixel on its own (it may see the rows before the image is turned upright). `rows`
// gets rows [begin, end) of `image`, each once, in order; `finish` comes once, after the last
// rows and before the image is handed back (`decoded`) or given up on a failure, and must not
// return while work on the rows goes on. Neither may throw. `stopped`, when set, is asked
// after each band of rows: once it says true the decoder gives up as on damaged data.
struct DecodedRows {
    std::function<void(PixelImage& image, int begin, int end)> rows;
    std::function<void(bool decoded)> finish;
    std::function<bool()> stopped = {};
};

} // namespace quilra
