#include "platform/codec/colour_profile.h"

#include "platform/async/worker_pool.h"
#include "platform/codec/colour_profile_cache.h"
#include "platform/codec/colour_shaper.h"
#include "platform/codec/lcms_handles.h"

#include <lcms2.h>

#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace quilra {

namespace {

// Taken before the bands of rows that wait for it.
constexpr int measureTaskPriority = 3;

// A matrix-shaper profile's tables, measured against lcms's transform of it on the kernel pool
// while the photo is being decoded; whoever needs them first measures them, if the pool has
// not begun to, or waits for it.
class MeasuredShaper {
public:
    MeasuredShaper(lcms::Profile profile, void* reference, std::uint32_t intent, std::uint32_t flags)
        : _profile(std::move(profile)), _reference(reference), _intent(intent), _flags(flags)
    {
    }

    // None where lcms's transform converts instead.
    const ColourShaper* get() const
    {
        std::call_once(_once, [this] {
            try {
                _shaper = ColourShaper::measure(_profile.get(), _reference, _intent, _flags);
            } catch (const std::exception&) {
                _shaper.reset();
            }
            _profile.reset();
        });
        return _shaper.get();
    }

private:
    mutable std::once_flag _once;
    mutable lcms::Profile _profile;
    void* const _reference;
    const std::uint32_t _intent;
    const std::uint32_t _flags;
    mutable std::unique_ptr<const ColourShaper> _shaper;
};

} // namespace

struct SrgbConversion::Parts {
    lcms::Transform transform;
    std::unique_ptr<const MeasuredShaper> shaper; // for the shaper kernel
    std::uint8_t grey[3][256]{}; // red, green and blue of each grey level
};

namespace {

using lcms::Curve;
using lcms::Profile;

// What an sRGB profile's colorants and tone curve are, as lcms builds sRGB itself.
struct SrgbReference {
    std::array<cmsCIEXYZ, 3> colorants{};
    std::array<float, 256> curve{};
};

const SrgbReference& srgbReference()
{
    static const SrgbReference reference = [] {
        SrgbReference r;
        const Profile srgb(cmsCreate_sRGBProfile());
        for (int c = 0; c < 3; ++c)
            r.colorants[std::size_t(c)] = *static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb.get(), lcms::colorantTags[c]));
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(srgb.get(), lcms::curveTags[0]));
        for (int i = 0; i < 256; ++i)
            r.curve[std::size_t(i)] = cmsEvalToneCurveFloat(curve, float(i) / 255.0f);
        return r;
    }();
    return reference;
}

// A profile taken for sRGB must convert every pixel to itself anyway: its curves and colorants
// may stray from sRGB's by a tenth of a level at most. In linear light levels lie closest
// near black, 1 / 255 / 12.92 apart; a colorant's stray is scaled by the light, which moves
// a level at most 255 × 0.44 × 0.0005, about 0.06, at white.
constexpr float curveTolerance = float(0.1 / 255.0 / 12.92);
constexpr double colorantTolerance = 0.0005;

bool curveIsSrgb(cmsHPROFILE profile, cmsTagSignature tag)
{
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, tag));
    if (!curve)
        return false;
    const SrgbReference& reference = srgbReference();
    for (int i = 0; i < 256; ++i) {
        // Written so that a NaN fails too.
        if (!(std::abs(cmsEvalToneCurveFloat(curve, float(i) / 255.0f) - reference.curve[std::size_t(i)])
              <= curveTolerance))
            return false;
    }
    return true;
}

bool colorantsAreSrgb(cmsHPROFILE profile)
{
    const SrgbReference& reference = srgbReference();
    for (int c = 0; c < 3; ++c) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, lcms::colorantTags[c]));
        const cmsCIEXYZ& want = reference.colorants[std::size_t(c)];
        if (!xyz || !(std::abs(xyz->X - want.X) <= colorantTolerance)
            || !(std::abs(xyz->Y - want.Y) <= colorantTolerance) || !(std::abs(xyz->Z - want.Z) <= colorantTolerance))
            return false;
    }
    return true;
}

// The tables a profile takes its device colours into the connection space with.
struct Tables {
    bool perceptual = false; // for the perceptual intent, its maker's mapping of what lies outside
    bool any = false;
};

Tables tablesOf(cmsHPROFILE profile)
{
    Tables t;
    t.perceptual = cmsIsTag(profile, cmsSigAToB0Tag) || cmsIsTag(profile, cmsSigDToB0Tag);
    t.any = t.perceptual || cmsIsTag(profile, cmsSigAToB1Tag) || cmsIsTag(profile, cmsSigAToB2Tag)
        || cmsIsTag(profile, cmsSigDToB1Tag) || cmsIsTag(profile, cmsSigDToB2Tag);
    return t;
}

std::uint32_t spaceOf(PixelModel model)
{
    switch (model) {
    case PixelModel::grey:
    case PixelModel::greyAlpha:
        return cmsSigGrayData;
    case PixelModel::rgb:
    case PixelModel::rgba:
        return cmsSigRgbData;
    case PixelModel::cmyk:
        return cmsSigCmykData;
    }
    return 0;
}

std::uint32_t bigEndian32(const QByteArray& bytes, qsizetype at)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.constData()) + at;
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

std::uint8_t level(double v)
{
    // Written so that a NaN gives 0.
    return std::uint8_t(std::lround((v > 0 ? std::min(v, 1.0) : 0.0) * 255.0));
}

cmsUInt32Number lcmsIntent(ColourIntent intent)
{
    return intent == ColourIntent::perceptual ? INTENT_PERCEPTUAL : INTENT_RELATIVE_COLORIMETRIC;
}

// Grey levels through lcms in floating point, each kept as its 8-bit sRGB colour.
std::optional<SrgbConversionPtr> greyConversion(cmsHPROFILE profile, const ColourWay& way, cmsUInt32Number flags)
{
    const Profile srgb(cmsCreate_sRGBProfile());
    const lcms::Transform transform(cmsCreateTransform(profile, TYPE_GRAY_DBL, srgb.get(), TYPE_RGB_DBL,
                                                       lcmsIntent(way.intent), flags | cmsFLAGS_NOOPTIMIZE));
    if (!transform)
        return std::nullopt;
    auto parts = std::make_unique<SrgbConversion::Parts>();
    for (int v = 0; v < 256; ++v) {
        const double grey = v / 255.0;
        double rgb[3];
        cmsDoTransform(transform.get(), &grey, rgb, 1);
        for (int c = 0; c < 3; ++c)
            parts->grey[c][v] = level(rgb[c]);
    }
    return std::make_shared<const SrgbConversion>(way, false, std::move(parts));
}

// The decision for a profile lcms has opened, whose colour space is the pixels'.
std::optional<SrgbConversionPtr> conversionOf(lcms::Profile opened)
{
    cmsHPROFILE profile = opened.get();
    if (!profile)
        return std::nullopt;
    const std::uint32_t space = lcms::colourSpaceOf(profile);
    const Tables tables = tablesOf(profile);
    ColourWay way;
    way.intent = tables.perceptual ? ColourIntent::perceptual : ColourIntent::relativeColorimetric;
    way.blackPointCompensation = way.intent == ColourIntent::relativeColorimetric;
    cmsUInt32Number flags = cmsFLAGS_NOCACHE | (way.blackPointCompensation ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0);
    if (space == cmsSigGrayData) {
        if (!tables.any && curveIsSrgb(profile, cmsSigGrayTRCTag))
            return SrgbConversionPtr();
        way.kernel = ColourKernel::greyTable;
        return greyConversion(profile, way, flags);
    }
    if (space == cmsSigRgbData && !tables.any && cmsIsMatrixShaper(profile) && colorantsAreSrgb(profile)
        && curveIsSrgb(profile, lcms::curveTags[0]) && curveIsSrgb(profile, lcms::curveTags[1])
        && curveIsSrgb(profile, lcms::curveTags[2]))
        return SrgbConversionPtr();
    const bool cmyk = space == cmsSigCmykData;
    if (!cmyk && space != cmsSigRgbData)
        return std::nullopt;
    // lcms turns a table into one grid for the whole transform. Its search for curves to go
    // before that grid in 8-bit RGB costs several times the grid itself and changes little.
    // CMYK goes the whole way for each pixel instead, about seven times slower: the way from
    // CMYK bends where sRGB's gamut cuts it off, and on a grid of 17 points an ink it strays
    // from itself by 20 levels and more there.
    if (cmyk)
        flags |= cmsFLAGS_NOOPTIMIZE;
    else if (tables.any)
        flags |= cmsFLAGS_FORCE_CLUT;
    const Profile srgb(cmsCreate_sRGBProfile());
    // No lcms copy of the alpha: its extra-channel path costs several times the colour
    // itself, and the pixels are converted in place, where lcms leaves the alpha byte alone.
    lcms::Transform transform(cmsCreateTransform(profile, cmyk ? TYPE_CMYK_8 : TYPE_RGBA_8, srgb.get(), TYPE_RGBA_8,
                                                 lcmsIntent(way.intent), flags));
    if (!transform)
        return std::nullopt;
    auto parts = std::make_shared<SrgbConversion::Parts>();
    const bool shaperMayServe = !cmyk && !tables.any;
    if (shaperMayServe)
        parts->shaper = std::make_unique<const MeasuredShaper>(std::move(opened), transform.get(),
                                                               lcmsIntent(way.intent), flags);
    way.kernel = cmyk ? ColourKernel::lcmsExact : shaperMayServe ? ColourKernel::shaper : ColourKernel::lcms;
    parts->transform = std::move(transform);
    if (shaperMayServe) {
        startKernelTask(
            [weak = std::weak_ptr<const SrgbConversion::Parts>(parts)] {
                if (const std::shared_ptr<const SrgbConversion::Parts> p = weak.lock())
                    p->shaper->get();
            },
            measureTaskPriority);
    }
    return std::make_shared<const SrgbConversion>(way, cmyk, std::move(parts));
}

std::optional<SrgbConversionPtr> built(const ColourProfile& profile)
{
    return conversionOf(Profile(cmsOpenProfileFromMem(profile.icc().constData(), cmsUInt32Number(profile.icc().size()))));
}

// Inks over white: what CMYK pixels that state no usable profile show.
void plainCmykToRgba(std::uint8_t* pixels, int count)
{
    for (int x = 0; x < count; ++x) {
        std::uint8_t* p = pixels + 4 * std::ptrdiff_t(x);
        const int k = 255 - p[3];
        p[0] = std::uint8_t(((255 - p[0]) * k + 127) / 255);
        p[1] = std::uint8_t(((255 - p[1]) * k + 127) / 255);
        p[2] = std::uint8_t(((255 - p[2]) * k + 127) / 255);
        p[3] = 255;
    }
}

const SrgbConversionPtr& plainCmykConversion()
{
    static const SrgbConversionPtr conversion = std::make_shared<const SrgbConversion>(
        ColourWay{ColourIntent::relativeColorimetric, false, ColourKernel::plainCmyk}, true, nullptr);
    return conversion;
}

QByteArray saved(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    if (!profile || !cmsSaveProfileToMem(profile, nullptr, &size) || size == 0)
        return QByteArray();
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (!cmsSaveProfileToMem(profile, out.data(), &size))
        return QByteArray();
    return out;
}

Profile adobeRgbProfileObject()
{
    const Curve gamma(cmsBuildGamma(nullptr, 563.0 / 256.0));
    return lcms::rgbProfile(lcms::d65, {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}}, gamma.get());
}

} // namespace

ColourProfile::ColourProfile(QByteArray icc) : _icc(std::move(icc))
{
    // Two hashes seeded at random for the process: accidental equality is out of the question,
    // and a file cannot be made to take another profile's place.
    static const std::array<std::uint64_t, 2> seeds = [] {
        QRandomGenerator* random = QRandomGenerator::system();
        return std::array<std::uint64_t, 2>{random->generate64() | 1, random->generate64() | 1};
    }();
    _fingerprint.size = _icc.size();
    for (std::size_t i = 0; i < seeds.size(); ++i)
        _fingerprint.hash[i] = qHash(QByteArrayView(_icc), std::size_t(seeds[i]));
}

SrgbConversion::SrgbConversion(ColourWay way, bool cmyk, std::shared_ptr<const Parts> parts)
    : _way(way), _cmyk(cmyk), _parts(std::move(parts))
{
}

SrgbConversion::~SrgbConversion() = default;

ColourWay SrgbConversion::way() const
{
    ColourWay way = _way;
    if (way.kernel == ColourKernel::shaper && !_parts->shaper->get())
        way.kernel = ColourKernel::lcms;
    return way;
}

void SrgbConversion::convertPixels(std::uint8_t* pixels, int count) const
{
    if (count <= 0)
        return;
    switch (_way.kernel) {
    case ColourKernel::shaper:
        if (const ColourShaper* shaper = _parts->shaper->get()) {
            shaper->run(pixels, count);
            return;
        }
        break;
    case ColourKernel::greyTable:
        for (int x = 0; x < count; ++x) {
            std::uint8_t* p = pixels + 4 * std::ptrdiff_t(x);
            p[0] = _parts->grey[0][p[0]];
            p[1] = _parts->grey[1][p[1]];
            p[2] = _parts->grey[2][p[2]];
        }
        return;
    case ColourKernel::plainCmyk:
        plainCmykToRgba(pixels, count);
        return;
    case ColourKernel::lcms:
    case ColourKernel::lcmsExact:
        break;
    }
    cmsDoTransform(_parts->transform.get(), pixels, pixels, cmsUInt32Number(count));
    if (_cmyk) {
        for (int x = 0; x < count; ++x)
            pixels[4 * std::ptrdiff_t(x) + 3] = 255;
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

std::optional<SrgbConversionPtr> srgbConversionFor(const ColourProfile& profile, PixelModel model)
{
    const QByteArray& icc = profile.icc();
    // 128 bytes of header and a tag count at least.
    if (icc.size() < 132 || icc.size() > maxColourProfileBytes)
        return std::nullopt;
    // The header says what the profile is; a profile of another colour model than the pixels
    // is of no use for them, nor are device links and abstract and named-colour profiles.
    const std::uint32_t kind = bigEndian32(icc, 12);
    if (kind == cmsSigLinkClass || kind == cmsSigAbstractClass || kind == cmsSigNamedColorClass
        || bigEndian32(icc, 16) != spaceOf(model))
        return std::nullopt;
    return conversionCache().find(profile, [&] { return built(profile); });
}

SrgbConversionPtr srgbConversionFor(const ColourStatement& statement, PixelModel model)
{
    for (const ColourProfile& profile : statement) {
        if (std::optional<SrgbConversionPtr> conversion = srgbConversionFor(profile, model))
            return *conversion;
    }
    return model == PixelModel::cmyk ? plainCmykConversion() : nullptr;
}

bool isSrgbProfile(QByteArrayView icc)
{
    const ColourProfile profile(icc.toByteArray());
    for (PixelModel model : {PixelModel::rgb, PixelModel::grey}) {
        if (const std::optional<SrgbConversionPtr> conversion = srgbConversionFor(profile, model))
            return !*conversion;
    }
    return false;
}

QByteArray adobeRgbIcc()
{
    static const QByteArray bytes = [] {
        const Profile profile = adobeRgbProfileObject();
        return saved(profile.get());
    }();
    return bytes;
}

const ColourProfile& adobeRgbColourProfile()
{
    static const ColourProfile profile(adobeRgbIcc());
    return profile;
}

const ColourProfile& codePointsColourProfile(int primaries, int transfer)
{
    struct Known {
        int code;
        cmsCIExyY white;
        cmsCIExyYTRIPLE primaries;
    };
    static const Known known[] = {
        {1, lcms::d65, lcms::srgbPrimaries}, // BT.709
        {9, lcms::d65, {{0.708, 0.292, 1.0}, {0.170, 0.797, 1.0}, {0.131, 0.046, 1.0}}}, // BT.2020
        {11, {0.314, 0.351, 1.0}, {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}}}, // DCI-P3
        {12, lcms::d65, {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}}}, // Display P3
    };
    static const ColourProfile srgb = [] {
        const Profile profile(cmsCreate_sRGBProfile());
        return ColourProfile(saved(profile.get()));
    }();
    if (primaries == 2) // unspecified: what pictures without a statement are taken to be
        primaries = 1;
    const Known* found = nullptr;
    for (const Known& k : known) {
        if (k.code == primaries)
            found = &k;
    }
    if (!found)
        return srgb;
    // Still pictures that state a video transfer (BT.709, BT.601, BT.2020) are display
    // pictures in the sRGB curve by the cameras' convention; they are read so, which keeps
    // BT.709 pictures exactly as they decode untagged.
    double gamma = 0; // 0 for the sRGB curve
    switch (transfer) {
    case 1:
    case 2:
    case 6:
    case 13:
    case 14:
    case 15:
        break;
    case 8:
        gamma = 1.0;
        break;
    case 4:
        gamma = 2.2;
        break;
    case 5:
        gamma = 2.8;
        break;
    default:
        return srgb;
    }
    if (primaries == 1 && gamma == 0)
        return srgb;

    // Few combinations occur; each is made once and kept for the run.
    static std::mutex mutex;
    static std::map<std::pair<int, double>, ColourProfile> made;
    const std::lock_guard lock(mutex);
    const auto key = std::make_pair(primaries, gamma);
    auto it = made.find(key);
    if (it == made.end()) {
        const Curve curve = gamma == 0 ? lcms::srgbCurve() : Curve(cmsBuildGamma(nullptr, gamma));
        const Profile profile = curve ? lcms::rgbProfile(found->white, found->primaries, curve.get()) : Profile();
        it = made.emplace(key, ColourProfile(saved(profile.get()))).first;
    }
    return it->second;
}

} // namespace quilra
