/*
 * Checks GalleryEntry::enriched, which returns a copy with the taken time and the place filled in.
 * A given value replaces the stored one, std::nullopt keeps it, and an empty place string counts
 * as a value rather than as absent.
 */
#include "domain/library_models.h"

#include <gtest/gtest.h>

using namespace quilra;

TEST(GalleryEntry, EnrichmentKeepsWhatTheExifDataDoesNotGive)
{
    const GalleryEntry plain{
        QStringLiteral("/p/a.jpg"), QStringLiteral("a.jpg"), GalleryEntryKind::image, 1000, std::nullopt, std::nullopt};
    const GalleryEntry read = plain.enriched(5000, QStringLiteral("52.1, 4.3"));
    EXPECT_EQ(read,
              (GalleryEntry{QStringLiteral("/p/a.jpg"), QStringLiteral("a.jpg"), GalleryEntryKind::image, 1000, 5000,
                            QStringLiteral("52.1, 4.3")}));
    EXPECT_EQ(read.enriched(std::nullopt, std::nullopt), read);
    EXPECT_EQ(read.enriched(7000, std::nullopt).place, QStringLiteral("52.1, 4.3"));
    EXPECT_EQ(read.enriched(std::nullopt, QStringLiteral("")).takenMs, 5000);
    EXPECT_EQ(read.enriched(std::nullopt, QStringLiteral("")).place, QStringLiteral(""));
}
