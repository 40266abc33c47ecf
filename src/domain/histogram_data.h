#pragma once

#include <array>
#include <cstdint>

namespace quilra {

// Counts of sampled pixels by value 0..255 in red, green, blue and luma.
struct HistogramData {
    using Counts = std::array<std::int64_t, 256>;

    Counts red{};
    Counts green{};
    Counts blue{};
    Counts luma{};

    static HistogramData empty() { return {}; }

    // The largest single count over the four lists, at least 1.
    std::int64_t peak() const;

    bool operator==(const HistogramData&) const = default;
};

} // namespace quilra
