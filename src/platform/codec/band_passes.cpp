#include "platform/codec/band_passes.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace quilra {

namespace {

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

// A started band's rows around it as they were before any pass: those above as the band
// before kept them, those below as they were at its start; room for the passes between the
// first and the last, and the rows the first pass reads.
struct BandPasses::Window {
    Window(int width, int rows, int halo)
        : above(width, std::max(1, halo)),
          below(width, std::max(1, halo)),
          between{RowBlock(width, rows), RowBlock(width, rows)},
          scratch(width, rows),
          inputRows(std::size_t(rows))
    {
    }

    RowBlock above;
    RowBlock below;
    RowBlock between[2];
    RowBlock scratch;
    std::vector<std::uint8_t*> inputRows;
};

// The last rows of the band started last, as they were before its work.
struct BandPasses::Kept {
    RowBlock rows;
};

BandPasses::BandPasses(PixelImage& image, std::vector<RowPass> passes)
    : _pixels(image.data()), _width(image.width()), _height(image.height()),
      _rowBytes(std::ptrdiff_t(image.width()) * 4), _passes(std::move(passes))
{
    for (const RowPass& p : _passes)
        _halo += p.radius;
    if (_halo > bandRows)
        throw std::invalid_argument("neighbourhood passes reach too far for bands");
    _kept = std::make_unique<Kept>(Kept{RowBlock(_width, std::max(1, _halo))});
}

BandPasses::~BandPasses() = default;

RowStage BandPasses::stage()
{
    return {bandRows, _halo, [this](int begin, int end) { start(begin, end); },
            [this](int begin, int end) { work(begin, end); }};
}

std::unique_ptr<BandPasses::Window> BandPasses::_takeWindow()
{
    {
        std::lock_guard lock(_mutex);
        if (!_spare.empty()) {
            std::unique_ptr<Window> w = std::move(_spare.back());
            _spare.pop_back();
            return w;
        }
    }
    return std::make_unique<Window>(_width, bandRows + 2 * _halo, _halo);
}

void BandPasses::_giveWindow(std::unique_ptr<Window> window)
{
    std::lock_guard lock(_mutex);
    _spare.push_back(std::move(window));
}

void BandPasses::start(int begin, int end)
{
    std::unique_ptr<Window> window = _takeWindow();
    // The rows above, as the band before kept them; its own last rows, for the band after
    // (the band's last pass writes over them). The band's own rows are its alone from now
    // on, but the band after writes over the rows below.
    std::swap(window->above, _kept->rows);
    for (int y = std::max(begin, end - _halo); y < end; ++y)
        std::memcpy(_kept->rows.rows[std::size_t(y - (end - _halo))], _row(y), std::size_t(_rowBytes));
    for (int y = end; y < std::min(_height, end + _halo); ++y)
        std::memcpy(window->below.rows[std::size_t(y - end)], _row(y), std::size_t(_rowBytes));
    std::lock_guard lock(_mutex);
    _started[begin / bandRows] = std::move(window);
}

void BandPasses::work(int begin, int end)
{
    std::unique_ptr<Window> window;
    {
        std::lock_guard lock(_mutex);
        auto it = _started.find(begin / bandRows);
        if (it == _started.end())
            throw std::logic_error("a band of neighbourhood passes works before its start");
        window = std::move(it->second);
        _started.erase(it);
    }
    const int origin = begin - _halo;
    int top = std::max(0, begin - _halo);
    int bottom = std::min(_height, end + _halo);
    // A single pass writes the rows it reads: it reads a copy of them.
    const bool ownRowsCopied = _passes.size() == 1;
    for (int y = top; y < bottom; ++y) {
        std::uint8_t*& row = window->inputRows[std::size_t(y - origin)];
        if (y < begin) {
            row = window->above.rows[std::size_t(y - origin)];
        } else if (y >= end) {
            row = window->below.rows[std::size_t(y - end)];
        } else if (ownRowsCopied) {
            row = window->between[0].rows[std::size_t(y - origin)];
            std::memcpy(row, _row(y), std::size_t(_rowBytes));
        } else {
            row = _row(y);
        }
    }
    std::vector<std::uint8_t*> outputRows(static_cast<std::size_t>(end - begin));
    RowWindow input{window->inputRows.data(), origin};
    for (std::size_t i = 0; i < _passes.size(); ++i) {
        const RowPass& pass = _passes[i];
        const bool last = i + 1 == _passes.size();
        const int outTop = last ? begin : top == 0 ? 0 : top + pass.radius;
        const int outBottom = last ? end : bottom == _height ? _height : bottom - pass.radius;
        RowWindow output;
        if (last) {
            for (int y = begin; y < end; ++y)
                outputRows[std::size_t(y - begin)] = _row(y);
            output = {outputRows.data(), begin};
        } else {
            output = window->between[i % 2].at(origin);
        }
        pass.run(input, output, window->scratch.at(origin), outTop, outBottom, _width, _height);
        input = output;
        top = outTop;
        bottom = outBottom;
    }
    _giveWindow(std::move(window));
}

void runPassesInBands(PixelImage& image, const std::vector<RowPass>& passes)
{
    if (image.isNull() || passes.empty())
        return;
    BandPasses chain(image, passes);
    RowWave wave(image.height(), {chain.stage()}, image.height());
    wave.rowsIn(image.height());
    wave.finish();
    if (const std::exception_ptr failure = wave.failure())
        std::rethrow_exception(failure);
}

} // namespace quilra
