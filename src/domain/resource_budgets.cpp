/*
 * Pushes the fixed entry and byte limits into the shared decoded-image cache.
 */
#include "domain/resource_budgets.h"

#include "platform/image_cache/image_cache.h"

namespace quilra {

void ResourceBudgets::applyImageCacheLimits()
{
    ImageCache::shared().setLimits(imageCacheMaxEntries, imageCacheMaxBytes);
}

} // namespace quilra
