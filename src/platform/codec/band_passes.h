#pragma once

#include "platform/codec/convolution.h"
#include "platform/codec/pixel_image.h"

#include <functional>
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

// Runs the passes one after the other over `image`, in place, giving exactly the bytes of
// running each over the whole image in turn, but without a second image: bands of rows go
// through the whole chain at once on the kernel pool, each from its own rows and the rows
// around it (kept aside before any band writes), in scratch of a few bands' size.
void runPassesInBands(PixelImage& image, const std::vector<RowPass>& passes);

} // namespace quilra
