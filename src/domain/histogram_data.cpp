/*
 * Scans all four channel lists for the tallest bin, starting from 1, so all-zero counts give 1.
 */
#include "domain/histogram_data.h"

#include <algorithm>

namespace quilra {

std::int64_t HistogramData::peak() const
{
    std::int64_t p = 1;
    for (const Counts* list : {&red, &green, &blue, &luma})
        p = std::max(p, *std::max_element(list->begin(), list->end()));
    return p;
}

} // namespace quilra
