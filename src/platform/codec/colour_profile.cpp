#include "platform/codec/colour_profile.h"

#include "platform/async/worker_pool.h"
#include "platform/codec/lcms_handles.h"

#include <lcms2.h>

#include <QCryptographicHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <vector>

namespace quilra {

namespace {

using lcms::Curve;
using lcms::Profile;

// What an sRGB profile's colorants and tone curves are, as lcms builds sRGB itself.
struct SrgbReference {
    std::array<cmsCIEXYZ, 3> colorants{};
    std::array<float, 256> curve{};
};

constexpr cmsTagSignature colorantTags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
constexpr cmsTagSignature curveTags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};

const SrgbReference& srgbReference()
{
    static const SrgbReference reference = [] {
        SrgbReference r;
        const Profile srgb(cmsCreate_sRGBProfile());
        for (int c = 0; c < 3; ++c)
            r.colorants[std::size_t(c)] = *static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb.get(), colorantTags[c]));
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(srgb.get(), curveTags[0]));
        for (int i = 0; i < 256; ++i)
            r.curve[std::size_t(i)] = cmsEvalToneCurveFloat(curve, float(i) / 255.0f);
        return r;
    }();
    return reference;
}

// Within a tenth of what separates two 8-bit levels at their closest, so that a profile
// taken for sRGB would convert every pixel to itself anyway.
constexpr double colorantTolerance = 0.0005;
constexpr float curveTolerance = 0.0004f;

bool describesSrgb(cmsHPROFILE profile)
{
    if (lcms::colourSpaceOf(profile) != cmsSigRgbData || !cmsIsMatrixShaper(profile)
        || cmsIsCLUT(profile, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT)
        || cmsIsCLUT(profile, INTENT_RELATIVE_COLORIMETRIC, LCMS_USED_AS_INPUT))
        return false;
    const SrgbReference& reference = srgbReference();
    for (int c = 0; c < 3; ++c) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, colorantTags[c]));
        const cmsCIEXYZ& want = reference.colorants[std::size_t(c)];
        if (!xyz || std::abs(xyz->X - want.X) > colorantTolerance || std::abs(xyz->Y - want.Y) > colorantTolerance
            || std::abs(xyz->Z - want.Z) > colorantTolerance)
            return false;
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, curveTags[c]));
        if (!curve)
            return false;
        for (int i = 0; i < 256; ++i) {
            if (std::abs(cmsEvalToneCurveFloat(curve, float(i) / 255.0f) - reference.curve[std::size_t(i)])
                > curveTolerance)
                return false;
        }
    }
    return true;
}

// The conversion of a profile lcms has opened: a null one where it describes sRGB, none
// where lcms cannot build a transform from it.
std::optional<SrgbConversionPtr> conversionOf(cmsHPROFILE profile)
{
    if (!profile)
        return std::nullopt;
    const std::uint32_t space = lcms::colourSpaceOf(profile);
    const std::uint32_t kind = lcms::deviceClassOf(profile);
    if (kind == cmsSigLinkClass || kind == cmsSigAbstractClass || kind == cmsSigNamedColorClass)
        return std::nullopt;
    if (space == cmsSigRgbData && describesSrgb(profile))
        return SrgbConversionPtr();
    if (space != cmsSigRgbData && space != cmsSigCmykData)
        return std::nullopt;
    SrgbConversionPtr conversion = SrgbConversion::fromProfile(profile, space == cmsSigCmykData);
    if (!conversion)
        return std::nullopt;
    return conversion;
}

// Conversions of embedded profiles by the digest of their bytes (a profile may be megabytes
// long), the most recently used first. A library holds photos of a few cameras and phones,
// so a few entries serve it.
class ConversionCache {
public:
    std::optional<SrgbConversionPtr> find(QByteArrayView icc)
    {
        const QByteArray digest = QCryptographicHash::hash(icc, QCryptographicHash::Sha256);
        const std::lock_guard lock(_mutex);
        for (auto it = _entries.begin(); it != _entries.end(); ++it) {
            if (it->digest == digest) {
                std::rotate(_entries.begin(), it, it + 1);
                return _entries.front().conversion;
            }
        }
        // Built under the lock: decoders of one library's photos mostly want the same
        // profile, and building it once serves them all.
        const Profile profile(cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size())));
        Entry entry{digest, conversionOf(profile.get())};
        if (_entries.size() >= capacity)
            _entries.pop_back();
        _entries.insert(_entries.begin(), std::move(entry));
        return _entries.front().conversion;
    }

private:
    static constexpr std::size_t capacity = 16;
    struct Entry {
        QByteArray digest;
        std::optional<SrgbConversionPtr> conversion;
    };
    std::mutex _mutex;
    std::vector<Entry> _entries;
};

struct Primaries {
    cmsCIExyY white;
    cmsCIExyYTRIPLE rgb;
};

constexpr cmsCIExyY d65{0.3127, 0.3290, 1.0};

Profile rgbProfile(const Primaries& primaries, const cmsToneCurve* curve)
{
    cmsToneCurve* curves[3] = {const_cast<cmsToneCurve*>(curve), const_cast<cmsToneCurve*>(curve),
                               const_cast<cmsToneCurve*>(curve)};
    return Profile(cmsCreateRGBProfile(&primaries.white, &primaries.rgb, curves));
}

SrgbConversionPtr buildRgb(const Primaries& primaries, const cmsToneCurve* curve)
{
    const Profile profile = rgbProfile(primaries, curve);
    return conversionOf(profile.get()).value_or(nullptr);
}

Profile adobeRgbProfileObject()
{
    const Primaries adobe{d65, {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}}};
    const Curve gamma(cmsBuildGamma(nullptr, 563.0 / 256.0));
    return rgbProfile(adobe, gamma.get());
}

Curve srgbCurve()
{
    const cmsFloat64Number params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return Curve(cmsBuildParametricToneCurve(nullptr, 4, params));
}

} // namespace

SrgbConversion::~SrgbConversion()
{
    cmsDeleteTransform(_transform);
}

SrgbConversionPtr SrgbConversion::fromProfile(void* profile, bool cmyk)
{
    // A profile's own perceptual table where it has one (it maps what lies outside sRGB
    // as its maker meant); otherwise the colorimetric mapping of its matrix.
    const bool table = cmsIsCLUT(profile, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT);
    const cmsUInt32Number intent = table ? INTENT_PERCEPTUAL : INTENT_RELATIVE_COLORIMETRIC;
    // No lcms copy of the alpha: its extra-channel path costs several times the colour
    // itself, and the pixels are converted in place, where lcms leaves the alpha byte alone.
    const cmsUInt32Number flags = cmsFLAGS_NOCACHE | (table ? 0 : cmsFLAGS_BLACKPOINTCOMPENSATION);
    const Profile srgb(cmsCreate_sRGBProfile());
    cmsHTRANSFORM transform = cmsCreateTransform(profile, cmyk ? TYPE_CMYK_8 : TYPE_RGBA_8, srgb.get(), TYPE_RGBA_8,
                                                 intent, flags);
    if (!transform)
        return nullptr;
    std::unique_ptr<const ColourShaper> shaper = cmyk || table ? nullptr : ColourShaper::measure(profile, transform);
    return SrgbConversionPtr(new SrgbConversion(transform, cmyk, std::move(shaper)));
}

void SrgbConversion::convertPixels(std::uint8_t* pixels, int count) const
{
    if (count <= 0)
        return;
    if (_shaper) {
        _shaper->run(pixels, count);
        return;
    }
    cmsDoTransform(_transform, pixels, pixels, cmsUInt32Number(count));
    if (_cmyk) {
        for (int x = 0; x < count; ++x)
            pixels[4 * x + 3] = 255;
    }
}

void SrgbConversion::convertRows(PixelImage& image, int begin, int end) const
{
    // Rows are packed, so a band is one run of pixels.
    if (end > begin)
        convertPixels(image.row(begin), (end - begin) * image.width());
}

void SrgbConversion::convert(PixelImage& image) const
{
    if (image.isNull())
        return;
    parallelRows(
        image.height(), [&](int begin, int end) { convertRows(image, begin, end); }, 16);
}

std::optional<SrgbConversionPtr> srgbConversionForIcc(QByteArrayView icc)
{
    // 128 bytes of header and a tag count at least.
    if (icc.size() < 132 || icc.size() > maxColourProfileBytes)
        return std::nullopt;
    static ConversionCache cache;
    return cache.find(icc);
}

bool isSrgbProfile(QByteArrayView icc)
{
    const std::optional<SrgbConversionPtr> conversion = srgbConversionForIcc(icc);
    return conversion && !*conversion;
}

SrgbConversionPtr adobeRgbConversion()
{
    static const SrgbConversionPtr conversion = [] {
        const Profile profile = adobeRgbProfileObject();
        return conversionOf(profile.get()).value_or(nullptr);
    }();
    return conversion;
}

QByteArray adobeRgbIcc()
{
    static const QByteArray bytes = [] {
        const Profile profile = adobeRgbProfileObject();
        cmsUInt32Number size = 0;
        if (!profile || !cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0)
            return QByteArray();
        QByteArray out(qsizetype(size), Qt::Uninitialized);
        if (!cmsSaveProfileToMem(profile.get(), out.data(), &size))
            return QByteArray();
        return out;
    }();
    return bytes;
}

SrgbConversionPtr srgbConversionForCodePoints(int primaries, int transfer)
{
    struct Known {
        int code;
        Primaries primaries;
    };
    static const Known known[] = {
        {1, {d65, {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}}}}, // BT.709
        {9, {d65, {{0.708, 0.292, 1.0}, {0.170, 0.797, 1.0}, {0.131, 0.046, 1.0}}}}, // BT.2020
        {11, {{0.314, 0.351, 1.0}, {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}}}}, // DCI-P3
        {12, {d65, {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}}}}, // Display P3
    };
    if (primaries == 2) // unspecified: what pictures without a statement are taken to be
        primaries = 1;
    const Known* found = nullptr;
    for (const Known& k : known) {
        if (k.code == primaries)
            found = &k;
    }
    if (!found)
        return nullptr;
    // Still pictures that state a video transfer (BT.709, BT.601, BT.2020) are display
    // pictures in the sRGB curve by the cameras' convention; they are read so, which keeps
    // BT.709 pictures exactly as they decode untagged.
    enum class Kind { srgb, linear, gamma22, gamma28 };
    Kind kind;
    switch (transfer) {
    case 1:
    case 2:
    case 6:
    case 13:
    case 14:
    case 15:
        kind = Kind::srgb;
        break;
    case 8:
        kind = Kind::linear;
        break;
    case 4:
        kind = Kind::gamma22;
        break;
    case 5:
        kind = Kind::gamma28;
        break;
    default:
        return nullptr;
    }
    if (primaries == 1 && kind == Kind::srgb)
        return nullptr;

    // Few combinations occur; each is built once.
    static std::mutex mutex;
    static std::vector<std::pair<int, SrgbConversionPtr>> built;
    const int key = primaries * 16 + int(kind);
    const std::lock_guard lock(mutex);
    for (const auto& [k, conversion] : built) {
        if (k == key)
            return conversion;
    }
    Curve curve;
    switch (kind) {
    case Kind::srgb:
        curve = srgbCurve();
        break;
    case Kind::linear:
        curve = Curve(cmsBuildGamma(nullptr, 1.0));
        break;
    case Kind::gamma22:
        curve = Curve(cmsBuildGamma(nullptr, 2.2));
        break;
    case Kind::gamma28:
        curve = Curve(cmsBuildGamma(nullptr, 2.8));
        break;
    }
    SrgbConversionPtr conversion = curve ? buildRgb(found->primaries, curve.get()) : nullptr;
    built.emplace_back(key, conversion);
    return conversion;
}

} // namespace quilra
