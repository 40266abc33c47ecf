/*
 * Makes ICC profiles with Little CMS, and reference colour conversions for the tests to compare
 * against. The profiles are RGB ones from primaries and tone curves, grey ones, CMYK and RGB ones
 * built around sampled lookup grids, and byte-level variants of existing profiles. Every built
 * profile passes through saved, which serialises it, closes the handle and zeroes the creation
 * time, so equal inputs give equal bytes. Reference conversions open the profile again and run
 * unoptimised lcms transforms in doubles, rounding each channel to the nearest level. Helpers also
 * embed profiles in JPEG APP2 segments and PNG iCCP chunks, write CMYK JPEGs, decode files and
 * measure how far two pictures differ.
 */
#include "support/colour_fixtures.h"

#include "platform/codec/image_decode.h"
#include "support/crafted_files.h"

#include <lcms2.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>
#include <stdexcept>

namespace quilra::test {

namespace {

// A unique_ptr deleter for lcms profile handles; a null handle is left alone.
struct ProfileClose {
    void operator()(void* p) const
    {
        if (p)
            cmsCloseProfile(p);
    }
};
using Profile = std::unique_ptr<void, ProfileClose>;

// A unique_ptr deleter for lcms transforms; a null handle is left alone.
struct TransformFree {
    void operator()(void* t) const
    {
        if (t)
            cmsDeleteTransform(t);
    }
};
using Transform = std::unique_ptr<void, TransformFree>;

// The first call with a null buffer only asks for the size; the second writes the profile. Closes
// `profile` once it has been saved.
QByteArray saved(cmsHPROFILE profile)
{
    if (!profile)
        throw std::runtime_error("lcms made no profile");
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray out(qsizetype(size), '\0');
    if (!cmsSaveProfileToMem(profile, out.data(), &size))
        throw std::runtime_error("lcms saved no profile");
    cmsCloseProfile(profile);
    // The header's creation time, so that the same profile gives the same bytes.
    std::memset(out.data() + 24, 0, 12);
    return out;
}

// The white point of every RGB profile built by rgbProfile.
constexpr cmsCIExyY d65{0.3127, 0.3290, 1.0};

// lcms parametric type 4 with the sRGB parameters: a 2.4 power segment from 0.04045 up and a
// linear segment of slope 1/12.92 below it. For example, 0.5 maps to about 0.214.
cmsToneCurve* srgbCurve()
{
    const cmsFloat64Number params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, params);
}

// Takes ownership of `curve` and frees it after lcms has built the profile from it; all three
// channels share the curve. Version 4.3 unless told otherwise.
QByteArray rgbProfile(const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve, double version = 4.3)
{
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (profile)
        cmsSetProfileVersion(profile, version);
    return saved(profile);
}

// sRGB's red, green and blue chromaticities, shared by the tabulated-sRGB and gamma profiles.
const cmsCIExyYTRIPLE srgbPrimaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};

// Throws when lcms cannot parse the bytes; the returned handle closes itself.
Profile open(const QByteArray& icc)
{
    Profile p(cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size())));
    if (!p)
        throw std::runtime_error("lcms cannot open the profile");
    return p;
}

// Clamps to 0..1, then rounds to the nearest of 256 levels: 0.5 gives 128, and −0.1 gives 0.
std::uint8_t level(double v)
{
    return std::uint8_t(std::lround(std::min(1.0, std::max(0.0, v)) * 255.0));
}

// Runs `from` → `to` over the RGB of `pixels` in doubles.
PixelImage convertedRgb(const PixelImage& pixels, cmsHPROFILE from, cmsHPROFILE to, cmsUInt32Number intent,
                        cmsUInt32Number flags)
{
    // cmsFLAGS_NOOPTIMIZE stops lcms from replacing the transform with a precalculated
    // approximation, so the reference follows the profiles as closely as doubles allow.
    const Transform t(cmsCreateTransform(from, TYPE_RGB_DBL, to, TYPE_RGB_DBL, intent, flags | cmsFLAGS_NOOPTIMIZE));
    if (!t)
        throw std::runtime_error("lcms made no transform");
    // Working on a copy keeps each pixel's alpha; only the three colour bytes are overwritten.
    PixelImage out = pixels.copy();
    // Row buffers of three doubles a pixel, so a whole row is converted in one call.
    std::vector<double> in(3 * std::size_t(pixels.width())), res(in.size());
    for (int y = 0; y < pixels.height(); ++y) {
        const std::uint8_t* s = pixels.row(y);
        for (int x = 0; x < pixels.width(); ++x) {
            for (int c = 0; c < 3; ++c)
                in[std::size_t(3 * x + c)] = s[4 * x + c] / 255.0;
        }
        cmsDoTransform(t.get(), in.data(), res.data(), cmsUInt32Number(pixels.width()));
        std::uint8_t* d = out.row(y);
        for (int x = 0; x < pixels.width(); ++x) {
            for (int c = 0; c < 3; ++c)
                d[4 * x + c] = level(res[std::size_t(3 * x + c)]);
        }
    }
    return out;
}

// Profiles that implement the perceptual intent with a lookup table use perceptual with no flags;
// all others use relative colorimetric with black-point compensation.
cmsUInt32Number intentFor(cmsHPROFILE profile, cmsUInt32Number* flags)
{
    if (cmsIsCLUT(profile, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT)) {
        *flags = 0;
        return INTENT_PERCEPTUAL;
    }
    *flags = cmsFLAGS_BLACKPOINTCOMPENSATION;
    return INTENT_RELATIVE_COLORIMETRIC;
}

// A simple press in sRGB, as Lab: inks that spread (dot gain) and tint each other, what the
// test CMYK profile's table holds.
int sampleCmyk(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    // Dot gain: an ink covers more than its nominal value, 1 − (1 − ink)^1.8, so 0.5 becomes about
    // 0.71.
    const auto gain = [](double ink) { return 1 - std::pow(1 - ink, 1.8); };
    const double c = gain(in[0] / 65535.0), m = gain(in[1] / 65535.0), y = gain(in[2] / 65535.0),
                 k = gain(in[3] / 65535.0);
    // Each channel is darkened by its own ink, a little by the other inks (magenta on red; yellow
    // and cyan on green; cyan on blue), and fully by black. No ink gives white, 1, 1, 1.
    const double rgb[3] = {(1 - c) * (1 - 0.2 * m) * (1 - k), (1 - m) * (1 - 0.15 * y) * (1 - 0.2 * c) * (1 - k),
                           (1 - y) * (1 - 0.1 * c) * (1 - k)};
    cmsCIELab lab;
    cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), rgb, &lab, 1);
    // Stored in lcms's 16-bit Lab encoding; returning TRUE lets sampling go on.
    cmsFloat2LabEncoded(out, &lab);
    return TRUE;
}

// Ink amounts as XYZ (cargo: a transform from sRGB to XYZ in doubles), the same inks over
// white as sampleCmyk, into a table's 16-bit entries.
int sampleCmykXyz(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    // Each channel is simply (1 − ink) × (1 − black), with no dot gain and no tint from the other
    // inks.
    const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
    const double rgb[3] = {(1 - c) * (1 - k), (1 - m) * (1 - k), (1 - y) * (1 - k)};
    cmsCIEXYZ xyz;
    cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), rgb, &xyz, 1);
    cmsFloat2XYZEncoded(out, &xyz);
    return TRUE;
}

// APP2 marker, then a big-endian length that counts its own two bytes plus the payload; a 100-byte
// payload gives length 102.
QByteArray app2(const QByteArray& payload)
{
    QByteArray s("\xFF\xE2", 2);
    const int length = int(payload.size()) + 2;
    s.append(char(length >> 8)).append(char(length & 0xFF));
    return s + payload;
}

} // namespace

// Display P3 primaries with the sRGB curve, version 4.3.
QByteArray displayP3Profile()
{
    return rgbProfile({{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}}, srgbCurve());
}

// Adobe RGB primaries and a pure gamma of 563/256 (about 2.199), saved as version 2.1.
QByteArray adobeRgbProfile()
{
    return rgbProfile({{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}}, cmsBuildGamma(nullptr, 563.0 / 256.0),
                      2.1);
}

QByteArray srgbProfile()
{
    return saved(cmsCreate_sRGBProfile());
}

// The sRGB curve as a 1024-entry 16-bit table rather than a formula, saved as version 2.1. Entry i
// is the linear value of i / 1023, so entry 0 is 0 and entry 1023 is 65535.
QByteArray tabulatedSrgbProfile()
{
    std::vector<cmsUInt16Number> table(1024);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const double v = double(i) / double(table.size() - 1);
        const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        table[i] = cmsUInt16Number(std::lround(linear * 65535.0));
    }
    return rgbProfile(srgbPrimaries, cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(table.size()), table.data()),
                      2.1);
}

QByteArray gammaProfile(double gamma)
{
    return rgbProfile(srgbPrimaries, cmsBuildGamma(nullptr, gamma));
}

QByteArray gamma22Profile()
{
    return gammaProfile(2.2);
}

QByteArray greyProfile()
{
    return greyProfile(2.2);
}

// Grey profiles use the D50 white point. lcms builds the profile from the curve, which is then
// freed here.
QByteArray greyProfile(double gamma)
{
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    return saved(profile);
}

QByteArray greySrgbProfile()
{
    cmsToneCurve* curve = srgbCurve();
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    return saved(profile);
}

namespace {

// A CMYK profile whose A2B0 is a grid of `points` an ink between identity curves, the form a
// lutAtoBType holds, into `pcs` (Lab or XYZ): `sampler` fills it through a transform from sRGB
// into that space in doubles.
QByteArray cmykGridProfile(cmsColorSpaceSignature pcs, int points, cmsSAMPLER16 sampler)
{
    const bool lab = pcs == cmsSigLabData;
    const Profile srgb(cmsCreate_sRGBProfile());
    const Profile space(lab ? cmsCreateLab4Profile(nullptr) : cmsCreateXYZProfile());
    // The sampler's cargo: sRGB doubles into Lab or XYZ doubles, relative colorimetric.
    const Transform toSpace(cmsCreateTransform(srgb.get(), TYPE_RGB_DBL, space.get(), lab ? TYPE_Lab_DBL : TYPE_XYZ_DBL,
                                               INTENT_RELATIVE_COLORIMETRIC, 0));
    // Filled by hand: an output-class CMYK profile, version 4.3, carrying only A2B0 and a media
    // white point.
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, pcs);
    cmsPipeline* table = cmsPipelineAlloc(nullptr, 4, 3);
    // `points` grid points per ink over four inputs: 9 points give 9^4 = 6561 entries of three
    // channels each.
    cmsStage* grid = cmsStageAllocCLut16bit(nullptr, cmsUInt32Number(points), 4, 3, nullptr);
    cmsStageSampleCLut16bit(grid, sampler, toSpace.get(), 0);
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(table, cmsAT_END, grid);
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    // The pipeline is freed after writing, as cmsWriteTag stores its own copy.
    cmsWriteTag(profile, cmsSigAToB0Tag, table);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipelineFree(table);
    return saved(profile);
}

} // namespace

// A Lab-based grid of 9 points an ink, filled through sampleCmyk with dot gain and tints.
QByteArray cmykProfile()
{
    return cmykGridProfile(cmsSigLabData, 9, sampleCmyk);
}

// An XYZ-based grid of only 5 points an ink, filled through sampleCmykXyz without dot gain.
QByteArray coarseCmykProfile()
{
    return cmykGridProfile(cmsSigXYZData, 5, sampleCmykXyz);
}

namespace {

// Device values through `cargo`, a transform between a profile's device space and Lab in
// doubles, into a table's 16-bit entries.
int sampleToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    const double rgb[3] = {in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0};
    cmsCIELab lab;
    cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    return TRUE;
}

// Decodes the grid's Lab coordinates, converts them to device RGB and clamps to 0..1, so Lab
// values outside the device's range still give valid entries.
int sampleFromLab(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    cmsCIELab lab;
    cmsLabEncoded2Float(&lab, in);
    double rgb[3];
    cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), &lab, rgb, 1);
    for (int c = 0; c < 3; ++c)
        out[c] = cmsUInt16Number(std::lround(std::clamp(rgb[c], 0.0, 1.0) * 65535.0));
    return TRUE;
}

// 33 points per channel for three inputs and three outputs, between identity curves. The caller
// owns the returned pipeline.
cmsPipeline* gridBetweenCurves(cmsSAMPLER16 sampler, void* cargo)
{
    cmsPipeline* table = cmsPipelineAlloc(nullptr, 3, 3);
    cmsStage* grid = cmsStageAllocCLut16bit(nullptr, 33, 3, 3, nullptr);
    cmsStageSampleCLut16bit(grid, sampler, cargo, 0);
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsPipelineInsertStage(table, cmsAT_END, grid);
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    return table;
}

// Four bytes at `at`, most significant first, the way ICC stores integers.
std::uint32_t bigEndian32(const QByteArray& bytes, qsizetype at)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.constData()) + at;
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

} // namespace

// The device behaviour of gamma22Profile expressed as sampled Lab grids both ways, A2B0 and B2A0,
// so the colours come from tables rather than from a matrix and curves.
QByteArray tableRgbProfile()
{
    const QByteArray device = gamma22Profile();
    const Profile from = open(device);
    const Profile lab(cmsCreateLab4Profile(nullptr));
    const Transform toLab(
        cmsCreateTransform(from.get(), TYPE_RGB_DBL, lab.get(), TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0));
    const Transform fromLab(
        cmsCreateTransform(lab.get(), TYPE_Lab_DBL, from.get(), TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0));
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    // Version 2, in which profiling programs mostly write their tables.
    cmsSetProfileVersion(profile, 2.4);
    cmsSetDeviceClass(profile, cmsSigDisplayClass);
    cmsSetColorSpace(profile, cmsSigRgbData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsPipeline* in = gridBetweenCurves(sampleToLab, toLab.get());
    cmsPipeline* out = gridBetweenCurves(sampleFromLab, fromLab.get());
    cmsWriteTag(profile, cmsSigAToB0Tag, in);
    cmsWriteTag(profile, cmsSigBToA0Tag, out);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipelineFree(in);
    cmsPipelineFree(out);
    return saved(profile);
}

QByteArray profileVariant(const QByteArray& icc, int nth, int delta)
{
    // The tag count follows the 128-byte header. Each tag entry is 12 bytes: signature, offset and
    // size.
    const std::uint32_t tags = bigEndian32(icc, 128);
    for (std::uint32_t i = 0; i < tags; ++i) {
        const qsizetype entry = 132 + 12 * qsizetype(i);
        if (icc.mid(entry, 4) != "A2B0")
            continue;
        // The A2B0 tag's offset and size. With size 2000 and nth 32, the changed entry starts 100
        // + 1800 × 32 / 64 = 1000 bytes into the tag, the sum rounded down to even. nth repeats
        // every 64.
        const qsizetype offset = bigEndian32(icc, entry + 4), size = bigEndian32(icc, entry + 8);
        // The grid is nearly all of the tag: places from a twentieth of it on lie inside it.
        const qsizetype at = offset + ((size / 20 + (size * 9 / 10) * (nth % 64) / 64) & ~qsizetype(1));
        QByteArray out = icc;
        // The two bytes read as one big-endian 16-bit entry, moved by delta and clamped, so 65520
        // + 32 stays 65535.
        const int value = (std::uint8_t(out[at]) << 8 | std::uint8_t(out[at + 1])) + delta;
        const int kept = std::clamp(value, 0, 65535);
        out[at] = char(kept >> 8);
        out[at + 1] = char(kept & 0xFF);
        return out;
    }
    throw std::invalid_argument("the profile has no A2B0 table");
}

// Adds a private raw tag of filler and adjusts its length until the saved profile is exactly
// `bytes` long. The first guess allows 16 bytes of overhead; each later try corrects the length by
// the amount missed. Throws after four tries.
QByteArray paddedProfile(const QByteArray& icc, qsizetype bytes)
{
    qsizetype padding = bytes - icc.size() - 16;
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Reopened from the original bytes on every try, so each saved result holds a single
        // filler tag.
        const Profile profile = open(icc);
        const QByteArray filler(padding, '\x5A');
        cmsWriteRawTag(profile.get(), cmsTagSignature(0x7A706164), filler.constData(), cmsUInt32Number(filler.size()));
        cmsUInt32Number size = 0;
        cmsSaveProfileToMem(profile.get(), nullptr, &size);
        QByteArray out(qsizetype(size), '\0');
        cmsSaveProfileToMem(profile.get(), out.data(), &size);
        if (out.size() == bytes)
            return out;
        padding += bytes - out.size();
    }
    throw std::runtime_error("the padded profile does not come out at its size");
}

// Red rises left to right from 40 to 215, green falls top to bottom from 215 to 40, and blue
// swings between 50 and 210 along a sine of x + y. Every pixel is opaque.
PixelImage smoothPicture(int width, int height)
{
    PixelImage out = PixelImage::uninitialized(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / std::max(1, width - 1), v = double(y) / std::max(1, height - 1);
            std::uint8_t* p = out.pixel(x, y);
            p[0] = std::uint8_t(std::lround(40 + 175 * u));
            p[1] = std::uint8_t(std::lround(215 - 175 * v));
            p[2] = std::uint8_t(std::lround(50 + 160 * (0.5 + 0.5 * std::sin(6.0 * (u + v)))));
            p[3] = 255;
        }
    }
    return out;
}

// Reference for pixels stored in another RGB profile: built-in sRGB into `icc`, relative
// colorimetric.
PixelImage srgbToProfile(const PixelImage& srgb, const QByteArray& icc)
{
    const Profile from(cmsCreate_sRGBProfile());
    const Profile to = open(icc);
    return convertedRgb(srgb, from.get(), to.get(), INTENT_RELATIVE_COLORIMETRIC, 0);
}

// The reverse direction, with the intent and flags that intentFor picks for the source profile.
PixelImage profileToSrgb(const PixelImage& pixels, const QByteArray& icc)
{
    const Profile from = open(icc);
    const Profile to(cmsCreate_sRGBProfile());
    cmsUInt32Number flags = 0;
    const cmsUInt32Number intent = intentFor(from.get(), &flags);
    return convertedRgb(pixels, from.get(), to.get(), intent, flags);
}

// lcms takes CMYK doubles as percentages, so each ink byte is scaled by 100/255 and 255 becomes
// 100. `cmyk` must hold 4 × width × height bytes. The output is opaque.
PixelImage cmykToSrgb(const std::vector<std::uint8_t>& cmyk, int width, int height, const QByteArray& icc)
{
    const Profile from = open(icc);
    const Profile to(cmsCreate_sRGBProfile());
    cmsUInt32Number flags = 0;
    const cmsUInt32Number intent = intentFor(from.get(), &flags);
    const Transform t(
        cmsCreateTransform(from.get(), TYPE_CMYK_DBL, to.get(), TYPE_RGB_DBL, intent, flags | cmsFLAGS_NOOPTIMIZE));
    PixelImage out = PixelImage::uninitialized(width, height);
    for (int i = 0; i < width * height; ++i) {
        double in[4], rgb[3];
        for (int c = 0; c < 4; ++c)
            in[c] = cmyk[std::size_t(4 * i + c)] * 100.0 / 255.0;
        cmsDoTransform(t.get(), in, rgb, 1);
        std::uint8_t* p = out.data() + 4 * std::ptrdiff_t(i);
        for (int c = 0; c < 3; ++c)
            p[c] = level(rgb[c]);
        p[3] = 255;
    }
    return out;
}

// The four-byte ink pixels copied into a flat vector for the overload above.
PixelImage cmykToSrgb(const PixelImage& inks, const QByteArray& icc)
{
    return cmykToSrgb(std::vector<std::uint8_t>(inks.constData(), inks.constData() + inks.byteCount()), inks.width(),
                      inks.height(), icc);
}

// Each pixel's red byte, which holds its level, goes through the profile. Alpha comes from the
// copy.
PixelImage greyToSrgb(const PixelImage& levels, const QByteArray& icc)
{
    const Profile from = open(icc);
    const Profile to(cmsCreate_sRGBProfile());
    cmsUInt32Number flags = 0;
    const cmsUInt32Number intent = intentFor(from.get(), &flags);
    const Transform t(
        cmsCreateTransform(from.get(), TYPE_GRAY_DBL, to.get(), TYPE_RGB_DBL, intent, flags | cmsFLAGS_NOOPTIMIZE));
    if (!t)
        throw std::runtime_error("lcms made no transform");
    PixelImage out = levels.copy();
    for (int y = 0; y < levels.height(); ++y) {
        for (int x = 0; x < levels.width(); ++x) {
            const double grey = levels.pixel(x, y)[0] / 255.0;
            double rgb[3];
            cmsDoTransform(t.get(), &grey, rgb, 1);
            for (int c = 0; c < 3; ++c)
                out.pixel(x, y)[c] = level(rgb[c]);
        }
    }
    return out;
}

// Numbers the chunks 1 to `chunks`, all present and in order.
QByteArray withJpegIcc(const QByteArray& jpeg, const QByteArray& icc, int chunks)
{
    std::vector<int> numbers(std::size_t(std::max(chunks, 0)));
    std::iota(numbers.begin(), numbers.end(), 1);
    return withJpegIccChunks(jpeg, icc, chunks, numbers);
}

// Splits icc into `total` parts of ceil(size / total) bytes, the last one shorter: 1000 bytes in 3
// parts give 334, 334 and 332. Only the chunks listed in `numbers` are written, in that order, so
// a caller can leave out, repeat or reorder chunks. The segments go right after the two-byte SOI
// marker.
QByteArray withJpegIccChunks(const QByteArray& jpeg, const QByteArray& icc, int total, const std::vector<int>& numbers)
{
    QByteArray segments;
    const qsizetype part = (icc.size() + total - 1) / total;
    for (const int n : numbers) {
        // Each payload is "ICC_PROFILE" with its NUL, then the chunk number, the chunk total and
        // the part.
        QByteArray payload("ICC_PROFILE\0", 12);
        payload.append(char(n)).append(char(total));
        payload += icc.mid((n - 1) * part, part);
        segments += app2(payload);
    }
    return jpeg.left(2) + segments + jpeg.mid(2);
}

// Compresses the profile with zlib at level 9 into an iCCP chunk named "profile", followed by a
// NUL separator and compression method 0. The chunk goes right after IHDR.
QByteArray withPngIcc(const QByteArray& png, const QByteArray& icc)
{
    uLongf size = compressBound(uLong(icc.size()));
    QByteArray packed(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(icc.constData()),
              uLong(icc.size()), 9);
    packed.resize(qsizetype(size));
    const QByteArray chunk = pngChunk("iCCP", QByteArray("profile\0\0", 9) + packed);
    const qsizetype afterHeader = 8 + 8 + 13 + 4; // signature, IHDR
    return png.left(afterHeader) + chunk + png.mid(afterHeader);
}

// Each ink is stored as 255 minus its amount, the inverted form that jpegCmykSamples undoes.
QByteArray cmykJpeg(const std::vector<std::uint8_t>& cmyk, int width, int height)
{
    std::vector<std::uint8_t> row(4 * std::size_t(width));
    return libjpegFile(width, height, JpegSamples::cmyk, 100, false, [&](int y) {
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = std::uint8_t(255 - cmyk[std::size_t(y) * row.size() + i]);
        return row.data();
    });
}

// Decodes through the program's own decoder and throws instead of returning no picture.
PixelImage decodedPicture(const QByteArray& bytes)
{
    std::optional<PixelImage> image = decode(bytes);
    if (!image)
        throw std::runtime_error("not an image");
    return *image;
}

// Mean absolute difference over the colour bytes, skipping every fourth (alpha) byte; 255 when the
// sizes differ or `a` is null. n × 0.75 counts the colour bytes: a 2 × 2 picture has 16 bytes, 12
// of them colour.
double meanChannelDifference(const PixelImage& a, const PixelImage& b)
{
    if (a.width() != b.width() || a.height() != b.height() || a.isNull())
        return 255.0;
    double sum = 0;
    const std::size_t n = a.byteCount();
    for (std::size_t i = 0; i < n; ++i) {
        if (i % 4 != 3)
            sum += std::abs(int(a.constData()[i]) - int(b.constData()[i]));
    }
    return sum / (double(n) * 0.75);
}

// The largest difference over all four bytes of each pixel, alpha included; throws when the sizes
// differ.
int maxChannelDifference(const PixelImage& a, const PixelImage& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        throw std::invalid_argument("images differ in size");
    int worst = 0;
    for (std::size_t i = 0; i < a.byteCount(); ++i)
        worst = std::max(worst, std::abs(int(a.constData()[i]) - int(b.constData()[i])));
    return worst;
}

} // namespace quilra::test
