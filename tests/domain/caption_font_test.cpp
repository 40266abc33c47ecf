/*
 * Tests the caption font table and checks that each entry renders in its embedded face. The first
 * test pins list order, names, display labels and name lookup, where an unknown, differently
 * cased, empty or absent name falls back to inter. The second registers the bundled fonts. It then
 * checks, for every font, the resolved family and weight, and that every glyph run of an accented
 * sample uses that family. The last test shows that a requested weight can raise a face's own
 * weight but not lower it.
 */
#include "domain/caption_font.h"

#include "platform/fonts/app_fonts.h"

#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace quilra;

TEST(CaptionFont, NamesLabelsAndExactNameLookup)
{
    ASSERT_EQ(allCaptionFonts().size(), 10u);
    EXPECT_EQ(allCaptionFonts()[2], CaptionFont::robotoMedium);
    EXPECT_EQ(captionFontName(CaptionFont::jetBrainsMono), QStringLiteral("jetBrainsMono"));
    EXPECT_EQ(captionFontLabel(CaptionFont::sourceSans), QStringLiteral("Source Sans 3"));
    EXPECT_EQ(captionFontLabel(CaptionFont::robotoMedium), QStringLiteral("Roboto Medium"));
    for (CaptionFont f : allCaptionFonts())
        EXPECT_EQ(captionFontFromName(captionFontName(f)), f);
    // Lookup is case-sensitive and has no failure result: nullopt, a wrong-case name and an empty
    // string all yield inter.
    EXPECT_EQ(captionFontFromName(std::nullopt), CaptionFont::inter);
    EXPECT_EQ(captionFontFromName(QStringLiteral("RobotoSlab")), CaptionFont::inter);
    EXPECT_EQ(captionFontFromName(QStringLiteral("robotoslab")), CaptionFont::inter);
    EXPECT_EQ(captionFontFromName(QStringLiteral("")), CaptionFont::inter);
}

// Each font must draw in its own embedded face, latin-ext letters included, rather than
// in a fallback family.
TEST(CaptionFont, EveryFontResolvesToAFaceItsEmbeddedFileRegistered)
{
    const QStringList& loaded = registerAppFonts();
    ASSERT_FALSE(loaded.isEmpty());
    for (CaptionFont f : allCaptionFonts()) {
        SCOPED_TRACE(captionFontName(f).toStdString());
        const CaptionFontFace face = captionFontFace(f);
        EXPECT_TRUE(loaded.contains(face.family)) << face.family.toStdString();

        QFont font = captionQFont(f);
        font.setPixelSize(24);
        const QFontInfo info(font);
        EXPECT_EQ(info.family().toStdString(), face.family.toStdString());
        EXPECT_EQ(info.weight(), face.weight);

        // The sample mixes basic Latin, Latin Extended letters and digits. A glyph run from any
        // other family would mean a fallback font filled in missing glyphs.
        QTextLayout layout(QString::fromUtf8("Ag őŁ 35"), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        ASSERT_FALSE(runs.isEmpty());
        for (const QGlyphRun& run : runs)
            EXPECT_EQ(run.rawFont().familyName().toStdString(), face.family.toStdString());
    }
    EXPECT_EQ(captionFontFace(CaptionFont::robotoMedium), (CaptionFontFace{QStringLiteral("Roboto"), QFont::Medium}));
    EXPECT_EQ(QFontInfo(captionQFont(CaptionFont::robotoMedium)).weight(), QFont::Medium);
    EXPECT_EQ(QFontInfo(captionQFont(CaptionFont::roboto)).weight(), QFont::Normal);
}

TEST(CaptionFont, RequestedWeightNeverLightensTheFace)
{
    // robotoMedium asked for Normal stays Medium, while Bold wins. In these cases the result is
    // the heavier of the face's weight and the request.
    EXPECT_EQ(captionQFont(CaptionFont::robotoMedium, QFont::Normal).weight(), QFont::Medium);
    EXPECT_EQ(captionQFont(CaptionFont::robotoMedium, QFont::Bold).weight(), QFont::Bold);
    EXPECT_EQ(captionQFont(CaptionFont::lato, QFont::Medium).weight(), QFont::Medium);
    EXPECT_EQ(captionQFont(CaptionFont::oswald).family(), QStringLiteral("Oswald"));
}
