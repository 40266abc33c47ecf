/*
 * Checks that applyImageCacheLimits sets the shared ImageCache to 120 entries and 100663296 bytes.
 */
#include "domain/resource_budgets.h"

#include "platform/image_cache/image_cache.h"

#include <gtest/gtest.h>

using namespace quilra;

TEST(ResourceBudgets, SetsTheSharedImageCacheLimits)
{
    ResourceBudgets::applyImageCacheLimits();
    EXPECT_EQ(ImageCache::shared().maxEntries(), 120);
    EXPECT_EQ(ImageCache::shared().maxBytes(), 100663296);
}
