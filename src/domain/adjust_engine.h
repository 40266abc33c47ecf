#pragma once

// The per-pixel adjustments that the canvas cannot express as a colour matrix: highlights,
// shadows, vibrance, tone curve, HSL bands, dehaze, texture, clarity and sharpening.

#include "domain/adjust_config.h"
#include "platform/async/row_wave.h"
#include "platform/channel/value.h"
#include "platform/codec/pixel_image.h"

#include <QByteArray>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace quilra {

class BandPasses;
struct RowPass;
class SrgbConversion;
class ToneColourCache;

class AdjustEngine {
public:
    static constexpr int previewQuality = 88;
    static constexpr int defaultPreviewEdge = 1600;

    // Decode, reduce to `maxEdge`, apply, encode as JPEG of quality 88. Bytes that no decoder
    // recognises come back unchanged; damaged data throws CodecError.
    static QByteArray previewJpeg(const QByteArray& bytes, const AdjustConfig& config, int maxEdge);

    // The image itself (sharing its pixels) when the configuration needs no pixel work;
    // otherwise an adjusted copy. The given image is never changed.
    static PixelImage apply(const PixelImage& image, const AdjustConfig& config);
    // The same for an image the caller gives up: its pixels become the result's, adjusted in
    // place, unless another copy still reads them.
    static PixelImage apply(PixelImage&& image, const AdjustConfig& config);
    // decodeReduced(bytes, maxEdge) (image_decode.h) then apply: the same pixels, with the
    // tone pass run on the rows the decoder has finished while it decodes the rest. None
    // when no decoder recognises the bytes; damaged data throws CodecError.
    static std::optional<PixelImage> decodeApplied(const QByteArray& bytes, const AdjustConfig& config,
                                                   int maxEdge = 0);

    // decodeApplied's passes as stages of rows (below).
    class RowStages;

    static std::array<int, 256> buildCurveLut(const AdjustConfig& config);

    // The neighbourhood passes on their own; amounts are clamped first. Texture and
    // sharpening change the image they are given and return it.
    static PixelImage& applyTexture(PixelImage& image, double amount);
    static PixelImage applyClarity(const PixelImage& image, double amount);
    static PixelImage& applySharpen(PixelImage& image, double amount);

private:
    friend struct ToneKernel;
    struct ToneSettings;
    struct ToneBlock;
    struct Hsl {
        float h, s, l;
    };

    // Writes the adjusted pixels of `image` into `out` (resized when it differs).
    static void _applyTonePass(const PixelImage& image, PixelImage& out, const AdjustConfig& config);
    static void _toneSettings(const AdjustConfig& config, ToneSettings& settings);
    // Rows [begin, end) of the tone pass, from `source` into `target` (which may be it); with
    // `colour`, from pixels it turns into sRGB first (the same for every band of `t`).
    static void _toneBand(const PixelImage& source, PixelImage& target, const ToneSettings& t, int begin, int end,
                          const SrgbConversion* colour = nullptr);
    static void _toneRows(const PixelImage& source, PixelImage& target, const ToneSettings& t, int begin, int end,
                          const SrgbConversion* colour);
    static double _smoothstep(double t);
    static float _toGamma(float c);
    static Hsl _rgbToHsl(float r, float g, float b);
    static void _hslToRgb(const Hsl& hsl, float& r, float& g, float& b);
    static float _triangular(float x, float width);
    static void _applyVibrance(float v, ToneBlock& pixels);
    static void _applyHsl(const ToneSettings& t, ToneBlock& pixels);
    static float _bandWeight(float hue, float centre, float halfWidth);
    static void _applyDehaze(float v, ToneBlock& pixels);
    static double _catmullRom(const std::array<double, 5>& ys, double x);

    static bool _needsTonePass(const AdjustConfig& config);
    // The passes after the first on `current`, in place; no other caller reads it any more.
    static void _neighbourhoodPasses(PixelImage& current, const AdjustConfig& config);
    static std::vector<RowPass> _neighbourhoodChain(const AdjustConfig& config);
    static std::array<double, 9> _textureWeights(double amount);
    static std::array<double, 9> _sharpenWeights(double amount);
    static void _texture(PixelImage& image, double amount, PixelImage& spare);
    static void _sharpen(PixelImage& image, double amount, PixelImage& spare);
    static void _clarity(const PixelImage& source, double amount, PixelImage& out, PixelImage& scratch);
};

// decodeApplied's passes at full size as stages of a RowWave over an image whose rows come
// in from the top (a decoder's): the tone pass, then the neighbourhood passes in bands,
// all in place. The same pixels as decodeApplied.
class AdjustEngine::RowStages {
public:
    explicit RowStages(const AdjustConfig& config);
    ~RowStages();
    RowStages(const RowStages&) = delete;
    RowStages& operator=(const RowStages&) = delete;

    // The stages over `image`, which must outlive them; called once. None for settings
    // without per-pixel work. With `colour`, which must outlive them too, the rows come in
    // not yet in sRGB and the stages convert each pixel before anything else.
    std::vector<RowStage> over(PixelImage& image, const SrgbConversion* colour = nullptr);
    // Whether that conversion costs the stages nothing but the colours they have not seen
    // yet: the tone pass, which keeps the colours it has worked out, converts as it goes.
    bool takesColour() const;

private:
    const AdjustConfig _config;
    std::unique_ptr<ToneSettings> _tone;
    std::unique_ptr<ToneColourCache> _colours;
    std::unique_ptr<BandPasses> _passes;
};

// Entry of the adjusted-preview worker. Request: "bytes" (byte buffer), "adjust" (the JSON
// form of an AdjustConfig as a map), "maxEdge" (integer, 1600 when absent). Returns
// previewJpeg of them; a missing or mistyped key, or an adjustment map that does not read,
// throws.
QByteArray adjustPreviewIsolate(const ValueMap& request);

} // namespace quilra
