#include "platform/codec/band_passes.h"

#include "platform/async/worker_pool.h"

#include <QThreadPool>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace quilra {

namespace {

// Tall enough that the rows read around a band cost little next to its own.
constexpr int bandRows = 64;

// Rows in one block, handed out as a window starting at any image row.
struct RowBlock {
    PixelImage pixels;
    std::vector<std::uint8_t*> rows;

    RowBlock(int width, int count) : pixels(PixelImage::uninitialized(width, count)), rows(std::size_t(count))
    {
        std::uint8_t* base = pixels.data();
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i] = base + std::ptrdiff_t(i) * pixels.stride();
    }

    RowWindow at(int firstRow) const { return {rows.data(), firstRow}; }
};

} // namespace

void runPassesInBands(PixelImage& image, const std::vector<RowPass>& passes)
{
    if (image.isNull() || passes.empty())
        return;
    const int width = image.width();
    const int height = image.height();
    const std::size_t rowBytes = std::size_t(width) * 4;
    int halo = 0;
    for (const RowPass& p : passes)
        halo += p.radius;
    if (halo > bandRows)
        throw std::invalid_argument("neighbourhood passes reach too far for bands");
    std::uint8_t* const pixels = image.data();
    const auto imageRow = [pixels, rowBytes](int y) { return pixels + std::ptrdiff_t(y) * std::ptrdiff_t(rowBytes); };

    // Runs of bands go top to bottom, each run on one thread: a band takes the rows above it
    // from the band before (kept as they were before that band wrote them) and the rows
    // below it from the image, which the next band has not written yet. Only the rows around
    // the boundaries between runs are kept aside before any run starts.
    const int bands = (height + bandRows - 1) / bandRows;
    const int threads = std::max(1, kernelPool().maxThreadCount());
    const int runs = std::clamp(bands, 1, threads * 4);
    const auto firstBandOf = [bands, runs](int run) { return int(static_cast<long long>(bands) * run / runs); };
    const int aside = 2 * halo;
    PixelImage kept = runs > 1 && halo > 0 ? PixelImage::uninitialized(width, (runs - 1) * aside) : PixelImage();
    // The kept row of image row y next to the boundary above run r.
    const auto keptRow = [&](int run, int y) {
        const int top = firstBandOf(run) * bandRows - halo;
        return kept.data() + (std::ptrdiff_t(run - 1) * aside + (y - top)) * kept.stride();
    };
    for (int run = 1; run < runs && !kept.isNull(); ++run) {
        const int top = firstBandOf(run) * bandRows - halo;
        for (int y = top; y < std::min(height, top + aside); ++y)
            std::memcpy(keptRow(run, y), imageRow(y), rowBytes);
    }

    // Each thread takes runs one after another and keeps its windows for all of them.
    parallelInTurn(runs, [&](const std::function<int()>& next) {
        int run = next();
        if (run < 0)
            return;
        const int windowRows = bandRows + 2 * halo;
        RowBlock a(width, windowRows), b(width, windowRows), scratch(width, windowRows);
        RowBlock carried[2] = {RowBlock(width, std::max(1, halo)), RowBlock(width, std::max(1, halo))};
        std::vector<std::uint8_t*> inputRows(static_cast<std::size_t>(windowRows));
        std::vector<std::uint8_t*> outputRows(static_cast<std::size_t>(bandRows));
        for (; run >= 0; run = next()) {
            const int firstBand = firstBandOf(run);
            const int endBand = firstBandOf(run + 1);
            for (int band = firstBand; band < endBand; ++band) {
                const int lo = band * bandRows;
                const int hi = std::min(height, lo + bandRows);
                const int origin = lo - halo;
                int top = std::max(0, lo - halo);
                int bottom = std::min(height, hi + halo);
                // Own rows copied (the last pass writes them in place), the rows above from the
                // band before or the boundary, the rows below from the image or the boundary.
                const RowWindow own = a.at(origin);
                const RowBlock& above = carried[(band - firstBand + 1) % 2];
                const RowBlock& ownLast = carried[(band - firstBand) % 2];
                for (int y = top; y < bottom; ++y) {
                    std::uint8_t*& row = inputRows[std::size_t(y - origin)];
                    if (y >= lo && y < hi) {
                        row = own.row(y);
                        std::memcpy(row, imageRow(y), rowBytes);
                    } else if (y < lo) {
                        row = band == firstBand ? keptRow(run, y) : above.rows[std::size_t(y - (lo - halo))];
                    } else {
                        row = band + 1 == endBand ? keptRow(run + 1, y) : imageRow(y);
                    }
                }
                // What the next band reads above it: this band's last rows as they are now.
                for (int y = std::max(lo, hi - halo); y < hi && band + 1 < endBand; ++y)
                    std::memcpy(ownLast.rows[std::size_t(y - (hi - halo))], own.row(y), rowBytes);
                RowWindow input{inputRows.data(), origin};
                const RowBlock* spare = &b;
                const RowBlock* used = &a;
                for (std::size_t i = 0; i < passes.size(); ++i) {
                    const RowPass& pass = passes[i];
                    const bool last = i + 1 == passes.size();
                    const int outTop = last ? lo : top == 0 ? 0 : top + pass.radius;
                    const int outBottom = last ? hi : bottom == height ? height : bottom - pass.radius;
                    RowWindow output;
                    if (last) {
                        for (int y = lo; y < hi; ++y)
                            outputRows[std::size_t(y - lo)] = imageRow(y);
                        output = {outputRows.data(), lo};
                    } else {
                        output = spare->at(origin);
                    }
                    pass.run(input, output, scratch.at(origin), outTop, outBottom, width, height);
                    input = output;
                    std::swap(spare, used);
                    top = outTop;
                    bottom = outBottom;
                }
            }
        }
    });
}

} // namespace quilra
