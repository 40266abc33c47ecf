/*
 * Drives a PreviewCanvas with synthetic mouse, wheel, touch and native-gesture events, then checks
 * the crop, watermark and mask records its callbacks report and the pixels it paints. The fixture
 * wires each change callback to append to a Records value. When echo is set, the callback also
 * feeds the record back through setInputs from inside the callback, as a controller would. Arrange
 * closures build each scene from baseInputs before a gesture, and Expect closures inspect the
 * records after it; table-driven runs reset the records and inputs between rows. Painting tests
 * grab the widget and compare pixels with known colours or with one OverlayComposer paint of the
 * same inputs.
 */
#include "features/workspace/preview_canvas.h"

#include "overlay/overlay_composer.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace quilra {
namespace {

// The photo has twice the canvas's pixels on both sides, so a mix-up of photo and canvas
// pixels shows in every record.
constexpr int photoW = 800;
constexpr int photoH = 600;
constexpr int canvasW = 400;
constexpr int canvasH = 300;
// Tolerance for fractions that come out of exact canvas-pixel arithmetic, such as 20 / 400; crop
// rectangles and zoom use the looser 1e-6.
constexpr double eps = 1e-9;

// One premultiplied colour everywhere, so any painted spot of the photo can be checked against a
// single value.
QImage solid(int w, int h, QColor c)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(c);
    return image;
}

// A function-local static, so every Inputs built from it shares one implicitly shared QImage; the
// last test compares cacheKey values against this very image.
const QImage& photo()
{
    // Mid grey, so both dimming and lightening show as a clear change in every channel.
    static const QImage image = solid(photoW, photoH, QColor(128, 128, 128));
    return image;
}

// A 2:1 logo: with the default placement its box on the 400 × 300 canvas is 72 × 36 at
// (288, 24), its resize square centred on (360, 60).
const QImage& logo()
{
    // Green over the grey photo keeps the logo easy to tell apart: at 0.85 opacity its red is 20 ×
    // 0.85 + 128 × 0.15 ≈ 37.
    static const QImage image = solid(100, 50, QColor(20, 200, 20));
    return image;
}

OverlayConfig noCaption()
{
    // An empty list of enabled EXIF fields, so the caption has no field to show and pixel checks
    // see the photo, the logo and the handles.
    return OverlayConfig{}.copyWith({.enabled = std::vector<ExifField>{}});
}

PreviewCanvas::Inputs baseInputs()
{
    // Crop, watermark, masks and editing flags keep their defaults; run() restores exactly these
    // inputs after each row so one row's scene cannot decide the next row's hit test.
    PreviewCanvas::Inputs in;
    in.image = photo();
    in.overlay = noCaption();
    return in;
}

CropConfig preset(CropAspectPreset p, double zoom = 1)
{
    // Zoom 1 is the widest crop of the aspect; the geometry comments below work from that.
    return CropConfig{}.copyWith({.preset = p, .zoom = zoom});
}

LocalMask radialMask()
{
    // The geometry stays at LocalMask::radial's default: centre 0.5 and radius 0.35, which on 400
    // × 300 is 140 × 105 and puts the radius handle 140 to the right of the centre.
    LocalMask m = LocalMask::radial();
    m.exposure = 0.5;
    return m; // centre (200, 150), radius handle (340, 150), ellipse 140 × 105
}

LocalMask linearMask()
{
    // A horizontal line: 0.25 × 400 = 100 and 0.75 × 400 = 300, both at 0.5 × 300 = 150.
    LocalMask m = LocalMask::linear();
    m.startX = 0.25;
    m.startY = 0.5;
    m.endX = 0.75;
    m.endY = 0.5;
    return m; // from (100, 150) to (300, 150), midpoint (200, 150)
}

// Setups of the scene a gesture starts on.
using Arrange = std::function<void(PreviewCanvas::Inputs&)>;

Arrange cropping(CropConfig crop)
{
    // Crop editing shows the whole photo on the canvas, with the frame and its corner handles
    // dragged over it.
    return [crop](PreviewCanvas::Inputs& in) {
        in.cropEditing = true;
        in.crop = crop;
    };
}

Arrange viewing(CropConfig crop)
{
    // Only the crop is set and crop editing stays off, so the canvas shows the cropped picture
    // fitted into the widget.
    return [crop](PreviewCanvas::Inputs& in) { in.crop = crop; };
}

// Layers a logo over another setup. inner runs first, so the watermark fields set here win, and
// logoDragAllowed is switched on so the logo's body and resize square can take presses.
Arrange withLogo(Arrange inner = {}, WatermarkConfig mark = WatermarkConfig{}.copyWith({.source = WatermarkSource::bundled}))
{
    return [inner, mark](PreviewCanvas::Inputs& in) {
        if (inner)
            inner(in);
        in.watermark = mark;
        in.watermarkImage = logo();
        in.logoDragAllowed = true;
    };
}

Arrange editingMask(LocalMask mask, Arrange inner = {})
{
    // inner runs before the mask fields are set, so a combined scene keeps both the inner setup
    // and mask editing.
    return [inner, mask](PreviewCanvas::Inputs& in) {
        if (inner)
            inner(in);
        in.maskEditing = true;
        in.guideMask = mask;
    };
}

// Everything the canvas reported during one scenario. total() counts change records only; gesture
// ends are tallied apart in ends, so a click can end a gesture without counting as an edit.
struct Records {
    std::vector<CropConfig> crops;
    std::vector<WatermarkConfig> marks;
    std::vector<LocalMask> masks;
    int ends = 0;

    std::size_t total() const { return crops.size() + marks.size() + masks.size(); }
};

class PreviewCanvasTest : public ::testing::Test {
protected:
    PreviewCanvasTest()
    {
        // Sized before any inputs, so the 400 × 300 geometry the comments use holds from the first
        // show().
        canvas.resize(canvasW, canvasH);
        // Each callback records first and only then, with echo on, re-enters setInputs from inside
        // the callback. This is what lets rows check that a drag keeps measuring from its start
        // state while its own output comes back mid-gesture.
        canvas.setOnCropChanged([this](const CropConfig& c) {
            rec.crops.push_back(c);
            if (echo)
                echoBack([&](PreviewCanvas::Inputs& in) { in.crop = c; });
        });
        canvas.setOnWatermarkChanged([this](const WatermarkConfig& w) {
            rec.marks.push_back(w);
            if (echo)
                echoBack([&](PreviewCanvas::Inputs& in) { in.watermark = w; });
        });
        canvas.setOnMaskChanged([this](const LocalMask& m) {
            rec.masks.push_back(m);
            if (echo)
                echoBack([&](PreviewCanvas::Inputs& in) { in.guideMask = m; });
        });
        // A gesture end carries no payload; counting it lets tests see that a drag, a click or an
        // interrupted pinch ends exactly once.
        canvas.setOnGestureEnd([this] { ++rec.ends; });
    }

    void show(const Arrange& setup)
    {
        // Fresh base inputs each time, so nothing from an earlier show() survives except what the
        // canvas itself keeps between setInputs calls.
        PreviewCanvas::Inputs in = baseInputs();
        if (setup)
            setup(in);
        canvas.setInputs(std::move(in));
    }

    // As the controller and the pane do: the stored record comes back through setInputs,
    // from inside the callback.
    void echoBack(const std::function<void(PreviewCanvas::Inputs&)>& change)
    {
        // Starts from the canvas's current inputs, not the last show(), so only the one field the
        // callback carries changes.
        PreviewCanvas::Inputs in = canvas.inputs();
        change(in);
        canvas.setInputs(std::move(in));
    }

    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        // sendEvent delivers synchronously, so any callbacks have already run when mouse()
        // returns; the global position is mapped from the widget-local point.
        QMouseEvent e(type, at, canvas.mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &e);
    }
    void press(QPointF at) { mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
    // Reports the left button as held, so the canvas treats the move as part of a drag.
    void moveTo(QPointF at) { mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
    // No button held: a plain hover, used only for the cursor checks.
    void hover(QPointF at) { mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }
    void release(QPointF at) { mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }

    // Press, one move per step, then release at the last position. Between moves it checks that no
    // single move produced more than one callback.
    void drag(QPointF from, std::initializer_list<QPointF> steps)
    {
        press(from);
        QPointF last = from;
        for (QPointF p : steps) {
            const std::size_t before = rec.total();
            moveTo(p);
            EXPECT_LE(rec.total(), before + 1) << "more than one callback for one move";
            last = p;
        }
        release(last);
    }

    void scroll(QPoint angleDelta, QPoint pixelDelta = {})
    {
        // The wheel always comes at the widget centre; a zero pixelDelta leaves only the angle
        // delta, 120 units per notch.
        const QPointF at(200, 150);
        QWheelEvent e(at, canvas.mapToGlobal(at), pixelDelta, angleDelta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(&canvas, &e);
    }

    // Converted to non-premultiplied ARGB32, so qRed, qGreen and qBlue read colour values directly
    // and compare with the reference images byte for byte.
    QImage grab() { return canvas.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

    PreviewCanvas canvas;
    Records rec;
    // Off by default; GestureCase rows and the first pinch test turn it on.
    bool echo = false;
};

// Checks on the one record a drag produced.
using Expect = std::function<void(const Records&)>;

Expect crop(std::function<void(const CropConfig&)> check)
{
    // ASSERT inside the lambda only returns from the lambda, so check is skipped when no crop
    // came. The other two lists must stay empty, which shows that the gesture reached the crop and
    // nothing else.
    return [check](const Records& r) {
        ASSERT_FALSE(r.crops.empty()) << "no crop change";
        EXPECT_TRUE(r.marks.empty() && r.masks.empty());
        check(r.crops.back());
    };
}

Expect mark(std::function<void(const WatermarkConfig&)> check)
{
    return [check](const Records& r) {
        ASSERT_FALSE(r.marks.empty()) << "no watermark change";
        EXPECT_TRUE(r.crops.empty() && r.masks.empty());
        check(r.marks.back());
    };
}

Expect mask(std::function<void(const LocalMask&)> check)
{
    return [check](const Records& r) {
        ASSERT_FALSE(r.masks.empty()) << "no mask change";
        EXPECT_TRUE(r.crops.empty() && r.marks.empty());
        check(r.masks.back());
    };
}

// For gestures that must start nothing at all.
const Expect nothing = [](const Records& r) { EXPECT_EQ(r.total(), 0u); };

Expect freeRect(double left, double top, double width, double height)
{
    return crop([=](const CropConfig& c) {
        EXPECT_NEAR(c.freeLeft, left, 1e-6);
        EXPECT_NEAR(c.freeTop, top, 1e-6);
        EXPECT_NEAR(c.freeWidth, width, 1e-6);
        EXPECT_NEAR(c.freeHeight, height, 1e-6);
    });
}

Expect zoomIs(double zoom)
{
    return crop([=](const CropConfig& c) { EXPECT_NEAR(c.zoom, zoom, 1e-6); });
}

Expect centreIs(double x, double y)
{
    return crop([=](const CropConfig& c) {
        EXPECT_NEAR(c.centerX, x, 1e-6);
        EXPECT_NEAR(c.centerY, y, 1e-6);
    });
}

struct GestureCase {
    // Shown through SCOPED_TRACE, so a failing expectation names its row.
    const char* name;
    Arrange setup;
    QPointF from;
    std::vector<QPointF> to;
    Expect expect;
    // With echo on, each record is fed back mid-drag, which the "steps count from…" rows rely on.
    bool echo = false;
};

class PreviewCanvasGestures : public PreviewCanvasTest {
protected:
    void run(std::initializer_list<GestureCase> cases)
    {
        for (const GestureCase& c : cases) {
            SCOPED_TRACE(c.name);
            // Each row starts from empty records and its own echo setting.
            rec = {};
            echo = c.echo;
            show(c.setup);
            press(c.from);
            QPointF last = c.from;
            for (QPointF p : c.to) {
                const std::size_t before = rec.total();
                moveTo(p);
                EXPECT_LE(rec.total(), before + 1) << "more than one callback for one move";
                last = p;
            }
            release(last);
            c.expect(rec);
            // Back to base inputs after the check, so a crop, logo or mask from this row cannot
            // capture the next row's press.
            canvas.setInputs(baseInputs());
        }
    }
};

const CropConfig freeCrop = CropConfig{}.copyWith({.preset = CropAspectPreset::free}); // (0.1, 0.1, 0.8, 0.8)
// On 800 × 600 at zoom 1 the square crop is 600 × 600 at left 100; on the cropping canvas
// it is (50, 0)–(350, 300), centre (200, 150), half-diagonal 212.13, zoom-1 width g = 300.
const CropConfig squareCrop = preset(CropAspectPreset::instagramSquare);

// When several targets overlap under one press, the rows show the order they are tried in: mask
// handles first, then the logo's resize square and body, then crop corners, then panning. Each row
// puts two of them under the pointer and checks which one reports.
TEST_F(PreviewCanvasGestures, TheFirstMatchingTargetTakesThePress)
{
    // Logo box at the canvas origin. While not cropping, the free crop fills the canvas, so its
    // top-left corner is also at (0, 0).
    const WatermarkConfig cornerMark =
        WatermarkConfig{}.copyWith({.source = WatermarkSource::bundled, .offsetX = 0, .offsetY = 0});
    LocalMask overLogo = radialMask();
    overLogo.centerX = 0.8; // centre (320, 45), inside the logo box
    overLogo.centerY = 0.15;
    run({
        {"radius handle over centre and ellipse", editingMask(radialMask()), {340, 150}, {{360, 150}},
         mask([](const LocalMask& m) {
             // The handle moves from x 340 to 360, now 160 from the centre: 160 / 400 = 0.4, and
             // both radii take that value.
             EXPECT_NEAR(m.radiusX, 0.4, eps);
             EXPECT_NEAR(m.radiusY, 0.4, eps);
             // The centre stays where it was while the handle is dragged.
             EXPECT_NEAR(m.centerX, 0.5, eps);
         })},
        {"inside the ellipse moves the centre, keeping the grab", editingMask(radialMask()), {260, 150}, {{280, 180}},
         mask([](const LocalMask& m) {
             // Grabbed 60 to the right of the centre and moved by (20, 30): the centre goes to
             // (220, 180), i.e. 0.55 and 0.6, with the grab offset kept.
             EXPECT_NEAR(m.centerX, 0.55, eps);
             EXPECT_NEAR(m.centerY, 0.6, eps);
             // The radius stays at its default 0.35 while the centre moves.
             EXPECT_NEAR(m.radiusX, 0.35, eps);
         })},
        {"mask handle over the logo", editingMask(overLogo, withLogo()), {320, 45}, {{340, 45}},
         mask([](const LocalMask& m) { EXPECT_NEAR(m.centerX, 0.85, eps); })},
        {"a mask miss goes on to the logo", editingMask(radialMask(), withLogo()), {300, 30}, {{310, 40}},
         mark([](const WatermarkConfig& w) {
             // The press at (300, 30) is 12 and 6 into the box at (288, 24). The new offset keeps
             // that grab, so the box's left edge is 310 − 12.
             EXPECT_NEAR(w.offsetX, (310.0 - 12) / 400, eps);
             EXPECT_NEAR(w.offsetY, (40.0 - 6) / 300, eps);
         })},
        {"resize square over the logo's body", withLogo(), {356, 56}, {{376, 56}},
         mark([](const WatermarkConfig& w) {
             // A resize keeps the left edge at 288 and sets the width to the pointer's x minus
             // that edge: 88 / 400 = 0.22.
             EXPECT_NEAR(w.widthFraction, (376.0 - 288) / 400, eps);
             EXPECT_NEAR(w.offsetX, 0.72, eps);
         })},
        {"logo over the free crop's corner", withLogo(viewing(freeCrop), cornerMark), {5, 5}, {{15, 25}},
         mark([](const WatermarkConfig& w) {
             // The box started at (0, 0) and moves by the pointer's (10, 20).
             EXPECT_NEAR(w.offsetX, 10.0 / 400, eps);
             EXPECT_NEAR(w.offsetY, 20.0 / 300, eps);
         })},
        {"no logo while dragging it is not allowed",
         [](PreviewCanvas::Inputs& in) {
             withLogo()(in);
             // The same logo scene with dragging off, so the press on the logo's body falls
             // through to the crop.
             in.logoDragAllowed = false;
         },
         {300, 30}, {{310, 40}}, crop([](const CropConfig&) {})},
        {"no mask handles outside mask editing",
         [](PreviewCanvas::Inputs& in) {
             in.crop = squareCrop;
             // A guide mask is set but mask editing stays off, so a press on its centre goes to
             // the crop.
             in.guideMask = radialMask();
         },
         {200, 150}, {{210, 150}}, crop([](const CropConfig&) {})},
        {"linear start", editingMask(linearMask()), {104, 150}, {{80, 120}},
         mask([](const LocalMask& m) {
             // The start point lands on the pointer instead of keeping the 4-pixel grab: 80 / 400
             // = 0.2 and 120 / 300 = 0.4. The end is untouched.
             EXPECT_NEAR(m.startX, 0.2, eps);
             EXPECT_NEAR(m.startY, 0.4, eps);
             EXPECT_NEAR(m.endX, 0.75, eps);
         })},
        {"linear end", editingMask(linearMask()), {300, 160}, {{320, 300}},
         mask([](const LocalMask& m) {
             // The end point lands on the pointer, (320, 300) → (0.8, 1.0), while the start keeps
             // 0.25.
             EXPECT_NEAR(m.endX, 0.8, eps);
             EXPECT_NEAR(m.endY, 1.0, eps);
             EXPECT_NEAR(m.startX, 0.25, eps);
         })},
        {"near the segment moves the whole line", editingMask(linearMask()), {150, 160}, {{170, 190}},
         mask([](const LocalMask& m) {
             // Both ends shift by the pointer's (20, 30), which is (0.05, 0.1) in fractions.
             EXPECT_NEAR(m.startX, 0.3, eps);
             EXPECT_NEAR(m.startY, 0.6, eps);
             EXPECT_NEAR(m.endX, 0.8, eps);
             EXPECT_NEAR(m.endY, 0.6, eps);
         })},
        {"far from the line pans instead", editingMask(linearMask(), viewing(squareCrop)), {200, 40}, {{210, 40}},
         crop([](const CropConfig&) {})},
        {"fixed-preset corner outside cropping pans", viewing(squareCrop), {52, 2}, {{62, 2}}, centreIs(0.4, 0.5)},
        {"fixed-preset corner while cropping zooms", cropping(squareCrop), {350, 300}, {{275, 225}}, zoomIs(2)},
        {"outside the fitted canvas nothing starts", viewing(preset(CropAspectPreset::instagramSquare, 2)),
         {20, 150}, {{40, 150}}, nothing},
    });
}

// While cropping, the whole photo fills the canvas, so pointer x maps to x / 400 and the corner
// opposite the grabbed one stays fixed. Top-left to (80, 60) gives 0.2 and 0.2 with width 0.9 −
// 0.2 = 0.7. Dragged past the opposite corner to (380, 290), the edges swap to start at 0.9, and
// the spans 0.05 and 0.067 are raised to the 0.08 minimum. Moving outwards clamps at 1. The echoed
// row ends at (320, 210): 0.8 − 0.1 and 0.7 − 0.1, whatever came back between the steps.
TEST_F(PreviewCanvasGestures, FreeCornerResizeWhileCropping)
{
    // The free rectangle (0.1, 0.1, 0.8, 0.8) is (40, 30)–(360, 270) on the canvas.
    run({
        {"top-left inwards", cropping(freeCrop), {40, 30}, {{80, 60}}, freeRect(0.2, 0.2, 0.7, 0.7)},
        {"bottom-right outwards stops at the canvas", cropping(freeCrop), {360, 270}, {{500, 400}},
         freeRect(0.1, 0.1, 0.9, 0.9)},
        {"top-left past the opposite corner flips", cropping(freeCrop), {40, 30}, {{380, 290}},
         freeRect(0.9, 0.9, 0.08, 0.08)},
        {"never below 0.08 of a side", cropping(freeCrop), {360, 270}, {{45, 33}}, freeRect(0.1, 0.1, 0.08, 0.08)},
        {"top-right moves right and top", cropping(freeCrop), {360, 30}, {{380, 0}}, freeRect(0.1, 0, 0.85, 0.9)},
        {"steps count from the start rectangle", cropping(freeCrop), {360, 270}, {{300, 240}, {320, 210}},
         freeRect(0.1, 0.1, 0.7, 0.6), true},
    });
}

// Dragging bottom-right to x 200 puts the right edge at 0.1 + 0.5 × 0.8 = 0.5, a width of 0.4.
// With echo on, a second step to x 100 still maps through the first view, 0.1 + 0.25 × 0.8 = 0.3,
// a width of 0.2. Top-left to (100, 75) puts left and top at 0.3, leaving 0.6 to the fixed 0.9.
TEST_F(PreviewCanvasGestures, FreeCornerResizeOutsideCroppingKeepsTheCornerUnderThePointer)
{
    // The canvas shows only the free rectangle, 0.8 of the photo across 400 pixels: the
    // pointer at x maps to the photo at 0.1 + x / 400 × 0.8 of the view the drag started
    // on, however the view changes with each step.
    run({
        {"bottom-right to the middle", viewing(freeCrop), {398, 298}, {{200, 150}}, freeRect(0.1, 0.1, 0.4, 0.4)},
        {"later steps map through the start view", viewing(freeCrop), {398, 298}, {{200, 150}, {100, 75}},
         freeRect(0.1, 0.1, 0.2, 0.2), true},
        {"top-left inwards", viewing(freeCrop), {2, 2}, {{100, 75}}, freeRect(0.3, 0.3, 0.6, 0.6)},
    });
}

// Zoom comes from the dragged corner's distance to the frame centre, compared with the zoom-1
// half-diagonal of 212.13. At 106.07 the zoom is 212.13 / 106.07 = 2. At the centre it is capped
// at 5. Beyond the zoom-1 frame it stays at 1. Starting from zoom 2 at (275, 225) and going back
// out to (350, 300) gives 1 again. With echo on, the second step is still measured against the
// start frame.
TEST_F(PreviewCanvasGestures, FixedCornerZoomIsBoundedByTheZoomOneCrop)
{
    run({
        {"halfway to the centre doubles the zoom", cropping(squareCrop), {350, 300}, {{275, 225}}, zoomIs(2)},
        {"at the centre a fifth of the width", cropping(squareCrop), {350, 300}, {{200, 150}}, zoomIs(5)},
        {"beyond the zoom-1 crop", cropping(squareCrop), {350, 300}, {{450, 400}}, zoomIs(1)},
        {"from zoom 2 outwards", cropping(preset(CropAspectPreset::instagramSquare, 2)), {275, 225}, {{350, 300}},
         zoomIs(1)},
        {"steps count from the start rectangle", cropping(squareCrop), {350, 300}, {{300, 250}, {275, 225}}, zoomIs(2),
         true},
    });
}

TEST_F(PreviewCanvasTest, ATinyCropFrameIgnoresCornerDrags)
{
    // At zoom 5 on a 4 × 3 canvas the frame's half-diagonal is under one pixel.
    canvas.resize(4, 3);
    show(cropping(preset(CropAspectPreset::instagramSquare, 5)));
    // The press lands at the frame centre, within a pixel of every corner; the test expects no
    // record of any kind, pan included.
    drag({2, 1.5}, {{3.5, 2.5}, {0, 0}});
    EXPECT_EQ(rec.total(), 0u);
}

TEST_F(PreviewCanvasGestures, PansFollowThePointer)
{
    // Square crop at zoom 2: 300 × 300 photo pixels with 500 × 300 of room. While cropping
    // the canvas spans the photo (2 photo pixels per canvas pixel); outside it a 300 × 300
    // canvas (at x 50 in the widget) spans the crop (1 photo pixel per canvas pixel).
    const CropConfig square2 = preset(CropAspectPreset::instagramSquare, 2);
    // While cropping there are 2 photo pixels per canvas pixel and 500 of room, so a 40-pixel move
    // shifts the centre by 80 / 500 with the frame following the pointer. While viewing, the photo
    // follows the pointer, so the centre moves the other way at 1 photo pixel per canvas pixel. A
    // free crop shifts by the move over the canvas size while cropping, and by that times 0.8
    // while viewing: 20 / 400 × 0.8 = 0.04. The echoed row adds two 20-pixel steps, 0.05 each.
    run({
        {"cropping, fixed: the frame moves with the pointer", cropping(square2), {200, 150}, {{240, 180}},
         centreIs((250 + 80) / 500.0, (150 + 60) / 300.0)},
        {"cropping, fixed: outside the frame pans too", cropping(square2), {20, 20}, {{0, 20}},
         centreIs((250 - 40) / 500.0, 0.5)},
        {"viewing, fixed: the photo moves with the pointer", viewing(square2), {200, 150}, {{230, 120}},
         centreIs((250 - 30) / 500.0, (150 + 30) / 300.0)},
        {"cropping, free: the frame moves with the pointer", cropping(freeCrop), {200, 150}, {{240, 180}},
         freeRect(0.2, 0.2, 0.8, 0.8)},
        {"viewing, free: the photo moves with the pointer", viewing(freeCrop), {200, 150}, {{180, 165}},
         freeRect(0.14, 0.06, 0.8, 0.8)},
        {"steps add up from the last pointer position", cropping(freeCrop), {200, 150}, {{220, 150}, {240, 150}},
         freeRect(0.2, 0.1, 0.8, 0.8), true},
        {"placement stops at the photo's edge", cropping(square2), {200, 150}, {{400, 300}}, centreIs(1, 1)},
        {"the whole photo has no room", viewing(CropConfig{}), {200, 150}, {{230, 180}}, centreIs(0.5, 0.5)},
    });
}

// Moves keep the 12, 6 grab and may leave the canvas. The width is the pointer's x minus the box's
// left 288, over 400, held between 16 pixels and the full width. At 200 it would be negative, so
// it becomes 16 / 400; at 900 it is 612, over 400, so 1.0.
TEST_F(PreviewCanvasGestures, LogoMoveIsUnclampedAndResizeKeeps16ToTheCanvasWidth)
{
    run({
        {"moved past the canvas", withLogo(), {300, 30}, {{700, -100}},
         mark([](const WatermarkConfig& w) {
             // 688 / 400 = 1.72 and −106 / 300, both left unclamped.
             EXPECT_NEAR(w.offsetX, (700.0 - 12) / 400, eps);
             EXPECT_NEAR(w.offsetY, (-100.0 - 6) / 300, eps);
         })},
        {"resized below 16 pixels", withLogo(), {360, 60}, {{200, 60}},
         mark([](const WatermarkConfig& w) { EXPECT_NEAR(w.widthFraction, 16.0 / 400, eps); })},
        {"resized past the canvas", withLogo(), {360, 60}, {{900, 60}},
         mark([](const WatermarkConfig& w) { EXPECT_NEAR(w.widthFraction, 1.0, eps); })},
    });
}

TEST_F(PreviewCanvasGestures, MaskEditsAreClamped)
{
    run({
        {"centre beyond the canvas", editingMask(radialMask()), {200, 150}, {{-50, 500}},
         mask([](const LocalMask& m) {
             // (−50, 500) maps below 0 and above 1, so each coordinate clamps to the nearer bound.
             EXPECT_EQ(m.centerX, 0);
             EXPECT_EQ(m.centerY, 1);
         })},
        {"radius from the larger side, both equal", editingMask(radialMask()), {340, 150}, {{220, 240}},
         mask([](const LocalMask& m) {
             EXPECT_NEAR(m.radiusX, 0.3, eps); // 90 / 300 beats 20 / 400
             EXPECT_NEAR(m.radiusY, 0.3, eps);
         })},
        {"radius never below 0.05", editingMask(radialMask()), {340, 150}, {{201, 150}},
         mask([](const LocalMask& m) { EXPECT_NEAR(m.radiusX, 0.05, eps); })},
        {"a line end beyond the canvas", editingMask(linearMask()), {100, 150}, {{-10, -10}},
         mask([](const LocalMask& m) {
             // The start clamps to the canvas origin; only that end was grabbed.
             EXPECT_EQ(m.startX, 0);
             EXPECT_EQ(m.startY, 0);
         })},
        {"a moved line clamps each end on its own", editingMask(linearMask()), {200, 150}, {{50, 150}},
         mask([](const LocalMask& m) {
             // A shift of −150, which is −0.375, would put the start at −0.125, so it clamps to 0
             // while the end still moves the full amount to 0.375. The line does not keep its
             // length.
             EXPECT_NEAR(m.startX, 0, eps);
             EXPECT_NEAR(m.endX, 0.375, eps);
         })},
        {"moves count from the grab, not from the last step", editingMask(radialMask()), {200, 150},
         {{260, 150}, {280, 150}}, mask([](const LocalMask& m) { EXPECT_NEAR(m.centerX, 0.7, eps); }), true},
    });
}

TEST_F(PreviewCanvasTest, EveryMoveGivesOneRecordAndTheEndIsReportedOnce)
{
    show(cropping(freeCrop));
    // Three moves of 10 give three crop records and a single end on release.
    drag({200, 150}, {{210, 150}, {220, 150}, {230, 150}});
    EXPECT_EQ(rec.crops.size(), 3u);
    EXPECT_EQ(rec.ends, 1);

    rec = {};
    // A press and release with no move in between.
    press({200, 150});
    release({200, 150});
    EXPECT_EQ(rec.total(), 0u) << "a click edits nothing";
    EXPECT_EQ(rec.ends, 1);
}

TEST_F(PreviewCanvasTest, ScrollZoomsFixedPresetsOnly)
{
    struct Case {
        const char* name;
        CropConfig crop;
        QPoint angle;
        QPoint pixels;
        std::optional<double> zoom; // none: no callback
    };
    // One notch of 120 changes the zoom by 0.1 either way, and results are held within [1, 5]:
    // 1.05 − 0.1 gives 1 and 4.95 + 0.3 gives 5. With a pixel delta of −40 the expected zoom is
    // 1.9, a full notch, though the angle delta is only −15. Free crops and sideways scrolls give
    // no record.
    const Case cases[] = {
        {"one notch down", preset(CropAspectPreset::instagramSquare, 2), {0, -120}, {}, 1.9},
        {"one notch up", preset(CropAspectPreset::instagramSquare, 2), {0, 120}, {}, 2.1},
        {"touchpad pixels as they are", preset(CropAspectPreset::instagramSquare, 2), {0, -15}, {0, -40}, 1.9},
        {"never below 1", preset(CropAspectPreset::original, 1.05), {0, -120}, {}, 1},
        {"never above 5", preset(CropAspectPreset::instagramSquare, 4.95), {0, 360}, {}, 5},
        {"nothing with free", freeCrop, {0, 120}, {}, std::nullopt},
        {"a sideways scroll does nothing", preset(CropAspectPreset::instagramSquare, 2), {120, 0}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec = {};
        show(viewing(c.crop));
        scroll(c.angle, c.pixels);
        // A case with a zoom needs exactly one crop record; a case without one needs no record at
        // all.
        if (c.zoom) {
            ASSERT_EQ(rec.crops.size(), 1u);
            EXPECT_NEAR(rec.crops[0].zoom, *c.zoom, 1e-9);
        } else {
            EXPECT_EQ(rec.total(), 0u);
        }
    }
    // Also while cropping, and in the mask pane.
    rec = {};
    // Mask editing over crop editing: the wheel still reaches the crop zoom.
    show(editingMask(radialMask(), cropping(preset(CropAspectPreset::instagramSquare, 2))));
    scroll({0, -120});
    ASSERT_EQ(rec.crops.size(), 1u);
    EXPECT_NEAR(rec.crops[0].zoom, 1.9, 1e-9);
}

class PreviewCanvasPinch : public PreviewCanvasTest {
protected:
    PreviewCanvasPinch()
    {
        // QTest touch events go through the widget's window, so it is shown and exposed before any
        // touch is sent.
        canvas.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    }

    void nativeZoom(Qt::NativeGestureType type, double value, QPointF at = {200, 150})
    {
        // Sent from the touchpad device with the same local and scene point; value is the step
        // each zoom event carries.
        QNativeGestureEvent e(type, touchpad, 2, at, at, canvas.mapToGlobal(at), value, QPointF(), 1);
        QApplication::sendEvent(&canvas, &e);
    }

    QPointingDevice* screen = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
    QPointingDevice* touchpad = QTest::createTouchDevice(QInputDevice::DeviceType::TouchPad);
};

TEST_F(PreviewCanvasPinch, TwoFingersZoomFromTheStartZoom)
{
    echo = true;
    show(viewing(preset(CropAspectPreset::instagramSquare, 1.5)));
    // The canvas of a square crop is 300 × 300 at x 50; the fingers stay on it.
    QTest::touchEvent(&canvas, screen).press(0, {170, 150}).press(1, {230, 150});
    QTest::touchEvent(&canvas, screen).move(0, {155, 150}).move(1, {245, 150}); // span × 1.5
    QTest::touchEvent(&canvas, screen).move(0, {140, 150}).move(1, {260, 150}); // span × 2
    QTest::touchEvent(&canvas, screen).release(0, {140, 150}).release(1, {260, 150});
    // The span goes 60 → 90 → 120. The first move gives 1.5 × 1.5 = 2.25. The second gives 1.5 × 2
    // = 3.0, although echo had already fed 2.25 back to the canvas.
    ASSERT_EQ(rec.crops.size(), 2u);
    EXPECT_NEAR(rec.crops[0].zoom, 2.25, 1e-9);
    EXPECT_NEAR(rec.crops[1].zoom, 3.0, 1e-9) << "scales multiply the start zoom, not the last one";
    EXPECT_EQ(rec.ends, 1);
}

TEST_F(PreviewCanvasPinch, APinchOnAFreeCropIsADragAtItsFocalPoint)
{
    show(cropping(freeCrop));
    QTest::touchEvent(&canvas, screen).press(0, {180, 150}).press(1, {220, 150});
    // The focal point is the fingers' midpoint, moving from (200, 150) to (230, 180). The spread
    // grows from 40 to 60, but a free crop has no zoom to change.
    QTest::touchEvent(&canvas, screen).move(0, {200, 180}).move(1, {260, 180}); // focal +30, +30, spread
    QTest::touchEvent(&canvas, screen).release(0, {200, 180}).release(1, {260, 180});
    ASSERT_EQ(rec.crops.size(), 1u);
    // The frame follows the focal point on the cropping canvas: 30 / 400 and 30 / 300 added to
    // 0.1, with the width unchanged.
    EXPECT_NEAR(rec.crops[0].freeLeft, 0.1 + 30.0 / 400, 1e-9);
    EXPECT_NEAR(rec.crops[0].freeTop, 0.1 + 30.0 / 300, 1e-9);
    EXPECT_NEAR(rec.crops[0].freeWidth, 0.8, 1e-9);
}

TEST_F(PreviewCanvasPinch, ASingleTouchDragsAsTheMouseDoes)
{
    show(cropping(freeCrop));
    QTest::touchEvent(&canvas, screen).press(0, {200, 150});
    QTest::touchEvent(&canvas, screen).move(0, {240, 180});
    QTest::touchEvent(&canvas, screen).release(0, {240, 180});
    ASSERT_EQ(rec.crops.size(), 1u);
    // A move of (40, 30) on the cropping canvas adds 40 / 400 and 30 / 300 to 0.1.
    EXPECT_NEAR(rec.crops[0].freeLeft, 0.2, 1e-9);
    EXPECT_NEAR(rec.crops[0].freeTop, 0.2, 1e-9);
}

TEST_F(PreviewCanvasPinch, TouchpadPinchZooms)
{
    show(viewing(preset(CropAspectPreset::instagramSquare, 2)));
    // Each zoom event multiplies the current zoom by 1 + value: 2 × 1.25 = 2.5, then 2.5 × 1.2 =
    // 3.0, giving one record per event and one end.
    nativeZoom(Qt::BeginNativeGesture, 0);
    nativeZoom(Qt::ZoomNativeGesture, 0.25);
    nativeZoom(Qt::ZoomNativeGesture, 0.2);
    nativeZoom(Qt::EndNativeGesture, 0);
    ASSERT_EQ(rec.crops.size(), 2u);
    EXPECT_NEAR(rec.crops[0].zoom, 2.5, 1e-9);
    EXPECT_NEAR(rec.crops[1].zoom, 3.0, 1e-9);
    EXPECT_EQ(rec.ends, 1);

    rec = {};
    show(viewing(preset(CropAspectPreset::instagramSquare, 4)));
    nativeZoom(Qt::ZoomNativeGesture, 1.0); // no begin event: the pinch starts here
    nativeZoom(Qt::EndNativeGesture, 0);
    ASSERT_EQ(rec.crops.size(), 1u);
    // 4 × 2 = 8 is held at the maximum of 5.
    EXPECT_NEAR(rec.crops[0].zoom, 5.0, 1e-9);

    rec = {};
    show(viewing(preset(CropAspectPreset::instagramSquare, 2)));
    nativeZoom(Qt::ZoomNativeGesture, 0.1); // its end never arrives
    drag({200, 150}, {{210, 150}});
    EXPECT_EQ(rec.ends, 2) << "the press ends the pinch and starts a pan";
    ASSERT_EQ(rec.crops.size(), 2u);
    // The pan uses zoom 2, since nothing fed the pinch's 2.2 back. Ten canvas pixels are ten photo
    // pixels over 500 of room, moving the centre against the pointer.
    EXPECT_NEAR(rec.crops[1].centerX, (250 - 10) / 500.0, 1e-9);
}

TEST_F(PreviewCanvasTest, CursorsTellWhatADragWouldDo)
{
    // Each row hovers over one target and checks the shape the canvas picked: a pointing hand for
    // mask handles, a diagonal size cursor matching the corner's direction, a move cursor for the
    // logo body and for panning, and the arrow off the fitted canvas.
    struct Case {
        const char* name;
        Arrange setup;
        QPointF at;
        Qt::CursorShape shape;
    };
    const Case cases[] = {
        {"mask handle", editingMask(radialMask()), {340, 150}, Qt::PointingHandCursor},
        {"linear mask body", editingMask(linearMask()), {200, 152}, Qt::PointingHandCursor},
        {"logo resize square", withLogo(), {360, 60}, Qt::SizeFDiagCursor},
        {"logo body", withLogo(), {300, 30}, Qt::SizeAllCursor},
        {"pan area", viewing(squareCrop), {200, 150}, Qt::SizeAllCursor},
        {"top-left corner", cropping(freeCrop), {40, 30}, Qt::SizeFDiagCursor},
        {"top-right corner", cropping(freeCrop), {360, 30}, Qt::SizeBDiagCursor},
        {"bottom-left corner", cropping(freeCrop), {40, 270}, Qt::SizeBDiagCursor},
        {"outside the fitted canvas", viewing(preset(CropAspectPreset::instagramSquare, 2)), {10, 150},
         Qt::ArrowCursor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.setup);
        hover(c.at);
        EXPECT_EQ(canvas.cursor().shape(), c.shape);
    }
}

// Painting.

bool near(QRgb actual, QColor expected, int tolerance = 3)
{
    // Only red, green and blue are compared, each within the tolerance; alpha is ignored.
    return std::abs(qRed(actual) - expected.red()) <= tolerance
        && std::abs(qGreen(actual) - expected.green()) <= tolerance
        && std::abs(qBlue(actual) - expected.blue()) <= tolerance;
}

::testing::AssertionResult pixelIs(const QImage& image, QPoint at, QColor expected, int tolerance = 3)
{
    // An AssertionResult, so a failure prints the actual and expected channels.
    const QRgb p = image.pixel(at);
    if (near(p, expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << at.x() << ", " << at.y() << ") is " << qRed(p) << ","
                                         << qGreen(p) << "," << qBlue(p) << ", expected " << expected.red() << ","
                                         << expected.green() << "," << expected.blue();
}

const QColor greyLevel(128, 128, 128);
const QColor dimmedColor(51, 51, 51); // 128 under black at 0x99
// Frame edges are checked against this with a wide tolerance of 40, and handle centres with the
// default of 3.
const QColor goldColor(0xD5, 0xA9, 0x6A);

TEST_F(PreviewCanvasTest, CropEditingDimsOutsideTheFrameAndDrawsFrameGuidesAndHandles)
{
    // Free rectangle (0.1, 0.1, 0.8, 0.8): (40, 30)–(360, 270); thirds at x 146.67, 253.33.
    show(cropping(freeCrop));
    const QImage image = grab();
    ASSERT_EQ(image.size(), QSize(canvasW, canvasH));
    // The corners and the strip above the frame lie outside the crop and are dimmed.
    EXPECT_TRUE(pixelIs(image, {10, 10}, dimmedColor));
    EXPECT_TRUE(pixelIs(image, {390, 290}, dimmedColor));
    EXPECT_TRUE(pixelIs(image, {200, 10}, dimmedColor));
    EXPECT_TRUE(pixelIs(image, {100, 100}, greyLevel)) << "inside the crop, away from the guides";
    EXPECT_TRUE(pixelIs(image, {200, 30}, goldColor, 40)) << "top edge of the frame";
    EXPECT_TRUE(pixelIs(image, {40, 150}, goldColor, 40)) << "left edge of the frame";
    EXPECT_TRUE(pixelIs(image, {40, 30}, goldColor)) << "a handle's centre";
    EXPECT_TRUE(pixelIs(image, {360, 270}, goldColor));
    // Blue above 150 five pixels from the handle's centre, on a grey photo dimmed to 51 there.
    EXPECT_GT(qBlue(image.pixel(363, 273)), 150) << "the handle's light ring, 5 from its centre";
    // x 146 lies on the first thirds line at 40 + 320 / 3 ≈ 146.67; x 150 is clear of it and stays
    // photo grey.
    const QRgb guide = image.pixel(146, 200);
    EXPECT_GT(qRed(guide), greyLevel.red() + 10) << "a thirds guide lightens the photo";
    EXPECT_TRUE(pixelIs(image, {150, 200}, greyLevel));
}

TEST_F(PreviewCanvasTest, CropFrameSitsOnTheSameSpotAtTwiceTheDevicePixels)
{
    show(cropping(freeCrop));
    // A magenta fill at twice the widget's size. With a device pixel ratio of 2 set on the image,
    // render draws each logical point at twice its coordinates, so the handle at (40, 30) lands on
    // pixel (80, 60).
    QImage image(2 * canvasW, 2 * canvasH, QImage::Format_ARGB32);
    image.setDevicePixelRatio(2);
    image.fill(Qt::magenta);
    canvas.render(&image);
    image.setDevicePixelRatio(1);
    EXPECT_TRUE(pixelIs(image, {20, 20}, dimmedColor));
    EXPECT_TRUE(pixelIs(image, {80, 60}, goldColor)) << "handle at (40, 30) logical";
    EXPECT_TRUE(pixelIs(image, {200, 200}, greyLevel));
    EXPECT_TRUE(pixelIs(image, {720, 540}, goldColor)) << "handle at (360, 270) logical";
    EXPECT_TRUE(pixelIs(image, {760, 580}, dimmedColor));
}

TEST_F(PreviewCanvasTest, ThePreviewShowsLogoHandlesOnlyWhileTheLogoCanBeDragged)
{
    show(withLogo());
    QImage image = grab();
    // With the default placement, the resize square is centred on (360, 60).
    EXPECT_TRUE(pixelIs(image, {360, 60}, goldColor)) << "the resize square";
    // Outside crop editing nothing is dimmed, so the photo keeps its grey.
    EXPECT_TRUE(pixelIs(image, {100, 150}, greyLevel)) << "no dim outside crop editing";

    show([](PreviewCanvas::Inputs& in) {
        withLogo()(in);
        in.logoDragAllowed = false;
    });
    image = grab();
    // With dragging off, not even a near-gold pixel shows beside where the square was.
    EXPECT_FALSE(pixelIs(image, {363, 63}, goldColor, 40)) << "no resize square";
}

TEST_F(PreviewCanvasTest, TheShapeIsFittedAndCentred)
{
    // A square crop in a 400 × 300 widget: a 300 × 300 canvas at x 50, the rest left unpainted.
    show(viewing(preset(CropAspectPreset::instagramSquare, 2)));
    // A square crop in a 400 × 300 widget fits as 300 × 300, centred by leaving 50 on each side.
    EXPECT_EQ(canvas.canvasRect(), QRectF(50, 0, 300, 300));
    const QImage image = grab();
    EXPECT_TRUE(pixelIs(image, {200, 150}, greyLevel));
    EXPECT_FALSE(pixelIs(image, {10, 150}, greyLevel)) << "the photo stays inside the fitted canvas";

    show(cropping(preset(CropAspectPreset::instagramSquare, 2)));
    // While cropping, the fitted area is the whole photo's 4:3 shape, which fills the widget.
    EXPECT_EQ(canvas.canvasRect(), QRectF(0, 0, 400, 300)) << "the whole photo while cropping";
}

TEST_F(PreviewCanvasTest, EveryRepaintShowsTheLatestInputs)
{
    // The canvas keeps what it painted between repaints; no change may be lost to that.
    struct Step {
        const char* name;
        Arrange arrange;
        QPoint at;
        QColor expected;
    };
    // The frame now spans x 0 to 0.9 of the photo, so canvas x 10 falls inside it and loses the
    // dim.
    const CropConfig wider = freeCrop.copyWith({.freeLeft = 0.0, .freeWidth = 0.9});
    const auto brighter = [](Arrange inner) {
        return [inner](PreviewCanvas::Inputs& in) {
            inner(in);
            in.adjust.brightness = 0.2; // +11 on every channel
        };
    };
    // Each step changes what the point at (10, 150) or (320, 40) must show, so a repaint that
    // reused stale content would fail the check.
    const Step steps[] = {
        {"cropping", cropping(freeCrop), {10, 150}, dimmedColor},
        {"the frame moved over the point", cropping(wider), {10, 150}, greyLevel},
        {"the adjustments changed under the frame", brighter(cropping(wider)), {10, 150}, QColor(139, 139, 139)},
        {"back to the finished picture", brighter(viewing(CropConfig{})), {10, 150}, QColor(139, 139, 139)},
        {"adjustments reset", viewing(CropConfig{}), {10, 150}, greyLevel},
        {"the logo appeared", withLogo(), {320, 40}, QColor(37, 189, 37)}, // green at 0.85 over grey
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        show(step.arrange);
        EXPECT_TRUE(pixelIs(grab(), step.at, step.expected, 4));
    }
    // Halving the widget halves the logo's position too: (320, 40) becomes (160, 20).
    canvas.resize(200, 150);
    EXPECT_EQ(grab().size(), QSize(200, 150));
    EXPECT_TRUE(pixelIs(grab(), {160, 20}, QColor(37, 189, 37), 4)) << "the logo at half the size";
}

// A photo with detail everywhere, so that a stale or shifted photo part shows in a comparison.
QImage gradientPhoto(int shift)
{
    // Each channel follows a different ramp, so any shift or stale region differs somewhere. shift
    // offsets only the red ramp, giving a second photo of the same size.
    QImage image(photoW, photoH, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < photoH; ++y) {
        // Rows are written through scanLine. qRgb values are fully opaque, so the premultiplied
        // format stores them unchanged.
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < photoW; ++x)
            row[x] = qRgb((x + shift) % 256, (y * 3) % 256, (x + y) % 256);
    }
    return image;
}

// What one paint of the whole picture gives for `in` on the 400 × 300 canvas.
QImage composed(const PreviewCanvas::Inputs& in)
{
    // The same premultiplied format and transparent start as a fresh paint, clipped to the canvas.
    QImage image(canvasW, canvasH, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setClipRect(QRectF(0, 0, canvasW, canvasH));
    OverlayPaintExtras extras;
    // The handle flag follows logoDragAllowed, so the reference draws the resize square exactly in
    // the scenes where the canvas does.
    extras.showWatermarkHandles = in.logoDragAllowed;
    OverlayComposer::paint(p, QSizeF(canvasW, canvasH), in.image, in.adjust, in.crop, in.overlay, in.exif,
                           in.notes, in.watermarkImage, in.watermark, extras);
    p.end();
    // Converted like grab(), so the two images can be compared with ==.
    return image.convertToFormat(QImage::Format_ARGB32);
}

TEST_F(PreviewCanvasTest, RepaintsOverAKeptPhotoPartPaintWhatOneFullPaintPaints)
{
    // Each step changes one input; the canvas repaints from what it kept, the reference
    // paints everything anew.
    PreviewCanvas::Inputs in = baseInputs();
    // Detail everywhere, plus a caption, a logo, an exposure change and two masks, so each kind of
    // change has something visible to alter.
    in.image = gradientPhoto(0);
    in.overlay = OverlayConfig{}.copyWith({.captionOpacity = 0.45});
    in.notes = QStringLiteral("Lake at dusk");
    in.watermark = WatermarkConfig{}.copyWith({.source = WatermarkSource::bundled});
    in.watermarkImage = logo();
    in.logoDragAllowed = true;
    in.adjust.exposure = 0.2;
    in.adjust.masks = {radialMask(), linearMask()};
    // Same size as the first photo, so only the pixels tell the two apart.
    const QImage otherPhoto = gradientPhoto(40);
    const struct Step {
        const char* name;
        std::function<void(PreviewCanvas::Inputs&)> change;
    } steps[] = {
        {"first paint", [](PreviewCanvas::Inputs&) {}},
        {"caption notes", [](PreviewCanvas::Inputs& i) { i.notes = QStringLiteral("Lake at dawn"); }},
        {"logo moved", [](PreviewCanvas::Inputs& i) { i.watermark = i.watermark.copyWith({.offsetX = 0.3, .offsetY = 0.6}); }},
        {"exposure", [](PreviewCanvas::Inputs& i) { i.adjust.exposure = -0.4; }},
        {"a mask moved", [](PreviewCanvas::Inputs& i) { i.adjust.masks[0].centerX = 0.3; }},
        {"crop", [](PreviewCanvas::Inputs& i) { i.crop = freeCrop; }},
        {"another photo", [&](PreviewCanvas::Inputs& i) { i.image = otherPhoto; }},
        {"caption after the photo changed", [](PreviewCanvas::Inputs& i) { i.notes = QStringLiteral("Shore"); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(in);
        canvas.setInputs(in);
        const QImage shown = grab();
        // The reference is built from what the canvas now holds after setInputs, not from in.
        const QImage expected = composed(canvas.inputs());
        ASSERT_EQ(shown.size(), expected.size());
        // Exact equality: the kept-part repaint must match the full paint pixel for pixel.
        EXPECT_TRUE(shown == expected);
    }
}

TEST_F(PreviewCanvasTest, ASyncWithoutAnImageKeepsShowingTheLastOne)
{
    show(viewing(CropConfig{}));
    PreviewCanvas::Inputs in = baseInputs();
    in.image = QImage(); // a re-decode has emptied the controller's preview
    canvas.setInputs(std::move(in));
    // An equal cacheKey shows the canvas still holds the same shared image data as photo(), not an
    // empty image.
    EXPECT_EQ(canvas.inputs().image.cacheKey(), photo().cacheKey());
    // The centre still shows the grey photo after the empty update.
    EXPECT_TRUE(pixelIs(grab(), {200, 150}, greyLevel));
}

} // namespace
} // namespace quilra
