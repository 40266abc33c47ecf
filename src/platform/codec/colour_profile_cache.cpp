/*
 * Keeps one shared future per profile fingerprint in a list ordered by last use. The first request
 * for a fingerprint adds an entry and builds the conversion outside the lock. Later requests for
 * the same fingerprint wait on that entry's future.
 */
#include "platform/codec/colour_profile_cache.h"

#include <algorithm>

namespace quilra {

ConversionCache::Result ConversionCache::find(const ColourProfile& profile, const std::function<Result()>& build)
{
    const ColourProfile::Fingerprint& key = profile.fingerprint();
    std::promise<Result> building;
    std::shared_future<Result> conversion;
    std::uint64_t made = 0; // the entry this request made, which it builds
    {
        const std::lock_guard lock(_mutex);
        const auto it = std::find_if(_entries.begin(), _entries.end(), [&](const Entry& e) { return e.key == key; });
        if (it != _entries.end()) {
            // Moving the found entry to the front keeps the list in order of use, so the entry
            // evicted from the back is the least recently used.
            std::rotate(_entries.begin(), it, it + 1);
            conversion = _entries.front().conversion;
        } else {
            made = ++_made;
            conversion = building.get_future().share();
            if (_entries.size() >= _capacity)
                _entries.pop_back();
            _entries.insert(_entries.begin(), Entry{key, made, conversion});
        }
    }
    if (made) {
        Result result;
        try {
            result = build();
        } catch (...) {
            const std::lock_guard lock(_mutex);
            std::erase_if(_entries, [made](const Entry& e) { return e.serial == made; });
        }
        // The promise is fulfilled even after a throw, with none, so every request waiting on this
        // build is released.
        building.set_value(std::move(result));
    }
    return conversion.get();
}

ConversionCache& conversionCache()
{
    static ConversionCache cache(16);
    return cache;
}

} // namespace quilra
