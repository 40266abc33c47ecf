/*
 * Maps each CaptionFont to its stored name, menu label, registered family and weight through one
 * constexpr table. Every lookup reads that table, and the enum list, name parsing and QFont
 * construction are all built from it.
 */
#include "domain/caption_font.h"

namespace quilra {

namespace {

struct CaptionFontRow {
    CaptionFont font;
    const char* name;
    const char* label;
    const char* family;
    QFont::Weight weight;
};

// Families and weights as the files embedded under ":/fonts/" register them.
constexpr std::array<CaptionFontRow, captionFontCount> rows{{
    {CaptionFont::inter, "inter", "Inter", "Inter", QFont::Normal},
    {CaptionFont::roboto, "roboto", "Roboto", "Roboto", QFont::Normal},
    {CaptionFont::robotoMedium, "robotoMedium", "Roboto Medium", "Roboto", QFont::Medium},
    {CaptionFont::sourceSans, "sourceSans", "Source Sans 3", "Source Sans 3", QFont::Normal},
    {CaptionFont::montserrat, "montserrat", "Montserrat", "Montserrat", QFont::Normal},
    {CaptionFont::lato, "lato", "Lato", "Lato", QFont::Normal},
    {CaptionFont::oswald, "oswald", "Oswald", "Oswald", QFont::Normal},
    {CaptionFont::robotoSlab, "robotoSlab", "Roboto Slab", "Roboto Slab", QFont::Normal},
    {CaptionFont::merriweather, "merriweather", "Merriweather", "Merriweather", QFont::Normal},
    {CaptionFont::jetBrainsMono, "jetBrainsMono", "JetBrains Mono", "JetBrains Mono", QFont::Normal},
}};

// Indexes the table by the enum's value, so row i must hold the font declared i-th, as the table's
// order keeps it.
const CaptionFontRow& row(CaptionFont font)
{
    return rows[static_cast<std::size_t>(font)];
}

} // namespace

const std::array<CaptionFont, captionFontCount>& allCaptionFonts()
{
    // Built once on first call from the table, so menu order is table order.
    static const std::array<CaptionFont, captionFontCount> all = [] {
        std::array<CaptionFont, captionFontCount> a{};
        for (std::size_t i = 0; i < rows.size(); ++i)
            a[i] = rows[i].font;
        return a;
    }();
    return all;
}

QString captionFontName(CaptionFont font)
{
    return QString::fromLatin1(row(font).name);
}

QString captionFontLabel(CaptionFont font)
{
    return QString::fromLatin1(row(font).label);
}

CaptionFont captionFontFromName(const std::optional<QString>& name)
{
    if (name) {
        // Exact, case-sensitive comparison; a missing name or one matching no row falls back to
        // inter.
        for (const CaptionFontRow& r : rows) {
            if (*name == QLatin1String(r.name))
                return r.font;
        }
    }
    return CaptionFont::inter;
}

CaptionFontFace captionFontFace(CaptionFont font)
{
    return {QString::fromLatin1(row(font).family), row(font).weight};
}

QString captionFontFamily(CaptionFont font)
{
    return QString::fromLatin1(row(font).family);
}

QFont captionQFont(CaptionFont font, QFont::Weight weight)
{
    const CaptionFontFace face = captionFontFace(font);
    QFont f(face.family);
    // Takes the heavier of the two: robotoMedium asked for Normal gives Medium, and asked for Bold
    // gives Bold.
    f.setWeight(face.weight > weight ? face.weight : weight);
    return f;
}

} // namespace quilra
