#include "domain/library_models.h"

#include <gtest/gtest.h>

using namespace quilra;

TEST(GalleryEntry, EnrichmentKeepsWhatTheExifDataDoesNotGive)
{
    const GalleryEntry plain{"/p/a.jpg", "a.jpg", GalleryEntryKind::image, 1000, std::nullopt, std::nullopt};
    const GalleryEntry read = plain.enriched(5000, QString("52.1, 4.3"));
    EXPECT_EQ(read, (GalleryEntry{"/p/a.jpg", "a.jpg", GalleryEntryKind::image, 1000, 5000, QString("52.1, 4.3")}));
    EXPECT_EQ(read.enriched(std::nullopt, std::nullopt), read);
    EXPECT_EQ(read.enriched(7000, std::nullopt).place, QString("52.1, 4.3"));
    EXPECT_EQ(read.enriched(std::nullopt, QString("")).takenMs, 5000);
    EXPECT_EQ(read.enriched(std::nullopt, QString("")).place, QString(""));
}
