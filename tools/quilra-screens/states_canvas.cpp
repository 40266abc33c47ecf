// The preview canvas on its own, fed its inputs directly: the finished picture with a caption
// and a draggable logo, crop editing at 4:5, and a radial and a linear mask with their guides.
#include "screen_states.h"

#include "app/theme.h"
#include "features/workspace/preview_canvas.h"
#include "overlay/overlay_renderer.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>

namespace quilra::screens {
namespace {

// A landscape-like photo: sky, sun, hills, a lake and a few trees, 1600 × 1067.
QImage generatedPhoto()
{
    // Premultiplied ARGB with antialiasing. The sky gradient spans the top 640 px and keeps its
    // last colour below that. The sun is a radial gradient centred at (1120, 520) with radius 150,
    // fading to transparent so it blends into the sky.
    QImage image(1600, 1067, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 640);
    sky.setColorAt(0, QColor(38, 64, 112));
    sky.setColorAt(0.7, QColor(222, 150, 102));
    sky.setColorAt(1, QColor(246, 204, 140));
    p.fillRect(image.rect(), sky);
    QRadialGradient sun(QPointF(1120, 520), 150);
    sun.setColorAt(0, QColor(255, 244, 210));
    sun.setColorAt(0.3, QColor(255, 222, 160, 220));
    sun.setColorAt(1, QColor(255, 200, 140, 0));
    p.fillRect(image.rect(), sun);
    // Each hill is a closed path that starts at the bottom-left corner, runs through points every
    // 20 px (81 of them) and returns to the bottom-right corner. The two sines add up to at most
    // 1.5 × amp, so the first ridge stays between 550 and 730 px and the second between 632.5 and
    // 767.5.
    const auto hill = [&](double base, double amp, double phase, QColor colour) {
        QPainterPath path(QPointF(0, 1067));
        for (int x = 0; x <= 1600; x += 20)
            path.lineTo(x, base - amp * std::sin(x / 260.0 + phase) - 0.5 * amp * std::sin(x / 97.0 + 2 * phase));
        path.lineTo(1600, 1067);
        p.fillPath(path, colour);
    };
    hill(640, 60, 0.4, QColor(92, 76, 96));
    hill(700, 45, 1.9, QColor(58, 64, 70));
    // The gradient starts at 760 but the fill starts at 770. The lake covers the hill feet down to
    // the bottom edge.
    QLinearGradient lake(0, 760, 0, 1067);
    lake.setColorAt(0, QColor(196, 140, 110));
    lake.setColorAt(1, QColor(30, 44, 66));
    p.fillRect(QRectF(0, 770, 1600, 297), lake);
    p.setPen(Qt::NoPen);
    // Position and height come from the index. x = 120 + 47i + 13(i mod 3) gives 120, 180, 240 and
    // 261 for i = 0..3, and h = 120 + (37i mod 70) gives 120, 157 and 124. Each tree is a
    // 44-px-wide triangle with its base at 782, just inside the lake's top edge.
    for (int i = 0; i < 9; ++i) {
        const double x = 120 + i * 47 + (i % 3) * 13;
        const double h = 120 + (i * 37) % 70;
        QPainterPath tree;
        tree.moveTo(x, 780 - h);
        tree.lineTo(x - 22, 782);
        tree.lineTo(x + 22, 782);
        tree.closeSubpath();
        p.fillPath(tree, QColor(24, 36, 30));
    }
    return image;
}

ExifData sampleExif()
{
    ExifData e;
    e.camera = QStringLiteral("Kestrel X-20");
    e.lens = QStringLiteral("35mm F1.8");
    e.shutter = QStringLiteral("1/250s");
    e.aperture = QStringLiteral("f/5.6");
    e.iso = QStringLiteral("200");
    e.focalLength = QStringLiteral("35mm");
    e.dateTime = QStringLiteral("2024:09:14 19:42:07");
    return e;
}

// The photo is generated on the first call and reused by every state. Each caller gets its own
// Inputs to change.
PreviewCanvas::Inputs baseInputs()
{
    static const QImage photo = generatedPhoto();
    PreviewCanvas::Inputs in;
    in.image = photo;
    in.exif = sampleExif();
    in.notes = QStringLiteral("Lake at dusk");
    return in;
}

// The canvas in a pane of the page background, as the workspace shows it.
std::unique_ptr<QWidget> paneWith(PreviewCanvas::Inputs inputs, bool logoDraggable = false)
{
    // The panel palette colour fills the 16-px margin around the canvas, matching the workspace
    // pane.
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("canvasPane"));
    root->setAutoFillBackground(true);
    QPalette pal = root->palette();
    pal.setColor(QPalette::Window, QuilraTheme::panel());
    root->setPalette(pal);
    auto* layout = new QVBoxLayout(root.get());
    layout->setContentsMargins(16, 16, 16, 16);
    auto* canvas = new PreviewCanvas;
    layout->addWidget(canvas);
    // No-op callbacks give the canvas a receiver for crop and mask changes, and for logo changes
    // only when the state allows dragging. Edits are discarded.
    canvas->setOnCropChanged([](const CropConfig&) {});
    if (logoDraggable)
        canvas->setOnWatermarkChanged([](const WatermarkConfig&) {});
    canvas->setOnMaskChanged([](const LocalMask&) {});
    // The inputs are set last, after every callback is installed.
    canvas->setInputs(std::move(inputs));
    return root;
}

std::unique_ptr<QWidget> captionAndLogo(const StateContext&)
{
    PreviewCanvas::Inputs in = baseInputs();
    // Caption at 0.45 opacity over a landscape crop. The bundled logo is loaded from the
    // renderer's bundled path, so the canvas has a logo image to draw and drag.
    in.overlay = OverlayConfig{}.copyWith({.captionOpacity = 0.45});
    in.crop = CropConfig{}.copyWith({.preset = CropAspectPreset::youtubeLandscape});
    in.watermark = WatermarkConfig{}.copyWith({.source = WatermarkSource::bundled});
    in.watermarkImage = QImage(QString::fromLatin1(OverlayRenderer::bundledLogoPath));
    in.logoDragAllowed = true;
    return paneWith(std::move(in), true);
}

std::unique_ptr<QWidget> cropPortrait(const StateContext&)
{
    PreviewCanvas::Inputs in = baseInputs();
    // Portrait preset with the crop centre moved right to 0.62 and a 1.15 zoom. Exposure and
    // vignette are set so the adjusted picture shows behind the crop frame.
    in.crop = CropConfig{}.copyWith({.preset = CropAspectPreset::instagramPortrait, .centerX = 0.62, .zoom = 1.15});
    in.adjust.exposure = 0.15;
    in.adjust.vignette = 0.3;
    in.cropEditing = true;
    return paneWith(std::move(in));
}

PreviewCanvas::Inputs maskInputs(const LocalMask& mask)
{
    PreviewCanvas::Inputs in = baseInputs();
    // An empty field list and cleared notes leave no caption in the picture, so only the mask's
    // effect and its guides show. The same mask is applied through adjust.masks and drawn as
    // guideMask.
    in.overlay = OverlayConfig{}.copyWith({.enabled = std::vector<ExifField>{}});
    in.notes.clear();
    in.adjust.masks = {mask};
    in.guideMask = mask;
    in.maskEditing = true;
    return in;
}

std::unique_ptr<QWidget> radialMask(const StateContext&)
{
    // The centre (0.68, 0.5) lies near the sun: 1120 / 1600 = 0.70 and 520 / 1067 ≈ 0.49.
    LocalMask m = LocalMask::radial();
    m.centerX = 0.68;
    m.centerY = 0.5;
    m.radiusX = 0.22;
    m.radiusY = 0.3;
    m.exposure = 0.6;
    m.warmth = 0.3;
    return paneWith(maskInputs(m));
}

std::unique_ptr<QWidget> linearMask(const StateContext&)
{
    // The line runs from near the top (y 0.1) down to 0.62, about 662 px, just below the first
    // hill's base line at 640 px. Exposure is lowered and contrast raised.
    LocalMask m = LocalMask::linear();
    m.startX = 0.45;
    m.startY = 0.1;
    m.endX = 0.55;
    m.endY = 0.62;
    m.exposure = -0.5;
    m.contrast = 0.2;
    return paneWith(maskInputs(m));
}

// Each canvas state is rendered at both sizes.
const std::vector<QSize> sizes = {QSize(1366, 860), QSize(700, 900)};

// Only name, sizes and build are given, so these states have no ready check and wait the default
// 150 ms.
const bool registered = registerState({QStringLiteral("canvas-caption-logo"), sizes, captionAndLogo})
    && registerState({QStringLiteral("canvas-crop-4x5"), sizes, cropPortrait})
    && registerState({QStringLiteral("canvas-mask-radial"), sizes, radialMask})
    && registerState({QStringLiteral("canvas-mask-linear"), sizes, linearMask});

} // namespace
} // namespace quilra::screens
