#pragma once

#include <QFont>
#include <QString>

#include <array>
#include <optional>

namespace quilra {

// The caption typefaces. The value names are stored in the caption settings, so they
// never change.
enum class CaptionFont {
    inter,
    roboto,
    robotoMedium,
    sourceSans,
    montserrat,
    lato,
    oswald,
    robotoSlab,
    merriweather,
    jetBrainsMono,
};

constexpr int captionFontCount = 10;

// Every caption font in menu order.
const std::array<CaptionFont, captionFontCount>& allCaptionFonts();

// The value name ("robotoMedium").
QString captionFontName(CaptionFont font);
// The label shown in the font menu ("Roboto Medium").
QString captionFontLabel(CaptionFont font);
// The first font whose value name is exactly `name`; `inter` for none or any other text.
CaptionFont captionFontFromName(const std::optional<QString>& name);

// The face a caption font draws in: the family name its embedded file really registers
// with the font database ("Source Sans 3", not "SourceSans3") and the weight of that face.
// Roboto Medium is the medium face of the family "Roboto".
struct CaptionFontFace {
    QString family;
    QFont::Weight weight = QFont::Normal;

    bool operator==(const CaptionFontFace&) const = default;
};

CaptionFontFace captionFontFace(CaptionFont font);
// The registered family of the font.
QString captionFontFamily(CaptionFont font);

// A font in the caption font's own face: its family, and `weight` or the face's own weight
// when that is heavier (so Roboto Medium never draws lighter than medium). Size unset.
QFont captionQFont(CaptionFont font, QFont::Weight weight = QFont::Normal);

} // namespace quilra
