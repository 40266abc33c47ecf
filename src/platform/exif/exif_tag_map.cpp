/*
 * Keeps tags in a vector in insertion order, with a hash from key to vector index that find, set
 * and remove keep in step. The value accessors turn the stored variant into a whole or real
 * number, giving none when it cannot be converted.
 */
#include "platform/exif/exif_tag_map.h"

#include <cmath>

namespace quilra {

std::optional<std::int64_t> ExifTag::integer(std::size_t i) const
{
    if (i >= values.size())
        return std::nullopt;
    const ExifValue& v = values[i];
    if (const auto* n = std::get_if<std::int64_t>(&v))
        return *n;
    if (const auto* r = std::get_if<ExifRational>(&v)) {
        // 10/2 gives 5; 10/3 and any zero denominator give none.
        if (r->denominator != 0 && r->numerator % r->denominator == 0)
            return r->numerator / r->denominator;
        return std::nullopt;
    }
    const double d = std::get<double>(v);
    // A real counts only when finite, integral and below 9e18 in size, so the cast stays in int64
    // range: 3.0 gives 3, 3.5 gives none.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e18)
        return static_cast<std::int64_t>(d);
    return std::nullopt;
}

std::optional<double> ExifTag::number(std::size_t i) const
{
    if (i >= values.size())
        return std::nullopt;
    const ExifValue& v = values[i];
    if (const auto* n = std::get_if<std::int64_t>(&v))
        return static_cast<double>(*n);
    if (const auto* r = std::get_if<ExifRational>(&v)) {
        if (r->denominator == 0)
            return std::nullopt;
        return static_cast<double>(r->numerator) / static_cast<double>(r->denominator);
    }
    return std::get<double>(v);
}

const ExifTag* ExifTagMap::find(const QString& key) const
{
    const auto it = _index.constFind(key);
    // The pointer goes into the vector, so a later set that adds a key or any remove can make it
    // dangle.
    return it == _index.constEnd() ? nullptr : &_tags[*it];
}

std::optional<QString> ExifTagMap::printable(const QString& key) const
{
    if (const ExifTag* tag = find(key))
        return tag->printable;
    return std::nullopt;
}

void ExifTagMap::set(ExifTag tag)
{
    const auto it = _index.constFind(tag.key);
    if (it != _index.constEnd()) {
        // Replacing keeps the tag's position, so the index entry stays correct.
        _tags[*it] = std::move(tag);
        return;
    }
    _index.insert(tag.key, _tags.size());
    _tags.push_back(std::move(tag));
}

void ExifTagMap::remove(const QString& key)
{
    const auto it = _index.constFind(key);
    if (it == _index.constEnd())
        return;
    const std::size_t at = *it;
    // Erasing shifts every later tag down by one, so the whole index is rebuilt from the new
    // positions.
    _tags.erase(_tags.begin() + static_cast<std::ptrdiff_t>(at));
    _index.clear();
    for (std::size_t i = 0; i < _tags.size(); ++i)
        _index.insert(_tags[i].key, i);
}

} // namespace quilra
