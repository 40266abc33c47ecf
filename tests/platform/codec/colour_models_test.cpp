// Every format with every colour model it holds, under every kind of profile: a profile of
// the pixels' own model turns them into sRGB as Little CMS does, any other leaves the picture
// byte for byte as it decodes untagged, alpha kept.

#include "platform/codec/colour_profile.h"
#include "platform/codec/image_decode.h"
#include "support/colour_files.h"
#include "support/colour_fixtures.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quilra {
namespace {

using namespace test;

constexpr int width = 48;
constexpr int height = 32;

enum class Space { grey, rgb, cmyk };

Space spaceOf(PixelModel model)
{
    switch (model) {
    case PixelModel::grey:
    case PixelModel::greyAlpha:
        return Space::grey;
    case PixelModel::rgb:
    case PixelModel::rgba:
        return Space::rgb;
    case PixelModel::cmyk:
        return Space::cmyk;
    }
    return Space::rgb;
}

struct Stated {
    const char* name;
    QByteArray icc;
    std::optional<Space> converts; // the pixels it converts; none for none
};

const std::vector<Stated>& profiles()
{
    static const std::vector<Stated> all = {
        {"no profile", {}, std::nullopt},
        {"a CMYK profile", cmykProfile(), Space::cmyk},
        {"Gray Gamma 1.8", greyProfile(1.8), Space::grey},
        {"a grey profile with sRGB's curve", greySrgbProfile(), std::nullopt},
        {"Display P3", displayP3Profile(), Space::rgb},
        {"sRGB", srgbProfile(), std::nullopt},
    };
    return all;
}

PixelImage picture(PixelModel model)
{
    switch (model) {
    case PixelModel::grey:
        return greyPicture(width, height);
    case PixelModel::greyAlpha:
        return withAlphaRamp(greyPicture(width, height));
    case PixelModel::rgb:
        return smoothPicture(width, height);
    case PixelModel::rgba:
        return withAlphaRamp(smoothPicture(width, height));
    case PixelModel::cmyk:
        return cmykPicture(width, height);
    }
    return {};
}

bool sameAlpha(const PixelImage& a, const PixelImage& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (std::size_t i = 3; i < a.byteCount(); i += 4) {
        if (a.constData()[i] != b.constData()[i])
            return false;
    }
    return true;
}

bool opaque(const PixelImage& image)
{
    for (std::size_t i = 3; i < image.byteCount(); i += 4) {
        if (image.constData()[i] != 255)
            return false;
    }
    return true;
}

// What Little CMS makes of the numbers a decoder gives the untagged file.
PixelImage lcmsTruth(StillFormat format, PixelModel model, const QByteArray& untagged, const PixelImage& source,
                     const QByteArray& icc)
{
    switch (spaceOf(model)) {
    case Space::grey:
        return greyToSrgb(decodedPicture(untagged), icc);
    case Space::rgb:
        return profileToSrgb(decodedPicture(untagged), icc);
    case Space::cmyk:
        return cmykToSrgb(format == StillFormat::jpeg ? jpegCmykSamples(untagged) : source, icc);
    }
    return {};
}

TEST(ColourModels, AProfileConvertsThePixelsOfItsOwnModelAndNoOthers)
{
    const StillFormat formats[] = {StillFormat::jpeg, StillFormat::png, StillFormat::webp, StillFormat::tiff,
                                   StillFormat::heif};
    const PixelModel models[] = {PixelModel::rgb, PixelModel::rgba, PixelModel::grey, PixelModel::greyAlpha,
                                 PixelModel::cmyk};
    int converted = 0, left = 0;
    for (const StillFormat format : formats) {
        for (const PixelModel model : models) {
            const PixelImage source = picture(model);
            const QByteArray untagged = colourFile(format, model, source, {});
            if (untagged.isEmpty())
                continue; // the format holds no such pixels (or no encoder writes them here)
            const PixelImage plain = decodedPicture(untagged);
            // The alpha that every decode below must keep is there.
            if (model == PixelModel::rgba || model == PixelModel::greyAlpha)
                EXPECT_FALSE(opaque(plain)) << formatName(format) << " " << modelName(model);
            for (const Stated& stated : profiles()) {
                SCOPED_TRACE(std::string(formatName(format)) + ", " + modelName(model) + " pixels, " + stated.name);
                const PixelImage got = decodedPicture(colourFile(format, model, source, stated.icc));
                EXPECT_TRUE(sameAlpha(got, plain));
                if (stated.converts != spaceOf(model)) {
                    EXPECT_TRUE(got == plain);
                    ++left;
                    continue;
                }
                const PixelImage truth = lcmsTruth(format, model, untagged, source, stated.icc);
                EXPECT_LE(maxChannelDifference(got, truth), 1);
                EXPECT_GT(maxChannelDifference(got, plain), 5) << "the profile changes nothing";
                ++converted;
            }
        }
    }
    // 15 models of the five formats, 13 without an HEVC encoder; one profile of six converts each.
    EXPECT_GE(converted, 13);
    EXPECT_EQ(left, 5 * converted);
}

// The decision itself: which kernel, intent and black-point compensation each kind of profile
// gets, and which it is of use for.
TEST(ColourModels, TheDecisionChoosesTheWayByTheProfile)
{
    const ColourWay matrix{ColourIntent::relativeColorimetric, true, ColourKernel::shaper};
    const ColourWay grey{ColourIntent::relativeColorimetric, true, ColourKernel::greyTable};
    const ColourWay table{ColourIntent::perceptual, false, ColourKernel::lcms};
    const ColourWay untabulated{ColourIntent::relativeColorimetric, true, ColourKernel::lcms};
    const ColourWay cmykTable{ColourIntent::perceptual, false, ColourKernel::lcmsExact};
    const struct {
        const char* name;
        QByteArray icc;
        PixelModel model;
        std::optional<ColourWay> way; // none: nothing to do
        bool usable;
    } cases[] = {
        {"Display P3", displayP3Profile(), PixelModel::rgba, matrix, true},
        {"Adobe RGB", adobeRgbProfile(), PixelModel::rgb, matrix, true},
        {"an RGB table profile", tableRgbProfile(), PixelModel::rgb, table, true},
        {"a curve that runs off the scale", gammaProfile(-2.4), PixelModel::rgb, untabulated, true},
        {"a CMYK table profile", cmykProfile(), PixelModel::cmyk, cmykTable, true},
        {"a coarse CMYK table into XYZ", coarseCmykProfile(), PixelModel::cmyk, cmykTable, true},
        {"Gray Gamma 1.8", greyProfile(1.8), PixelModel::grey, grey, true},
        {"Gray Gamma 1.8 with alpha", greyProfile(1.8), PixelModel::greyAlpha, grey, true},
        {"sRGB", srgbProfile(), PixelModel::rgb, std::nullopt, true},
        {"grey with sRGB's curve", greySrgbProfile(), PixelModel::grey, std::nullopt, true},
        {"CMYK on RGBA", cmykProfile(), PixelModel::rgba, std::nullopt, false},
        {"grey on RGB", greyProfile(1.8), PixelModel::rgb, std::nullopt, false},
        {"RGB on grey", displayP3Profile(), PixelModel::grey, std::nullopt, false},
        {"RGB on CMYK", displayP3Profile(), PixelModel::cmyk, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<SrgbConversionPtr> conversion = srgbConversionFor(ColourProfile(c.icc), c.model);
        ASSERT_EQ(conversion.has_value(), c.usable);
        if (!conversion)
            continue;
        ASSERT_EQ(bool(*conversion), c.way.has_value());
        if (c.way)
            EXPECT_TRUE((*conversion)->way() == *c.way);
    }
    // CMYK pixels that state nothing of use go through the plain conversion; others stay.
    const SrgbConversionPtr plain = srgbConversionFor(ColourStatement{ColourProfile(displayP3Profile())},
                                                      PixelModel::cmyk);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->way().kernel, ColourKernel::plainCmyk);
    EXPECT_FALSE(srgbConversionFor(ColourStatement{}, PixelModel::rgba));
}

} // namespace
} // namespace quilra
