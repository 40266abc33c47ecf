#include "features/workspace/tone_curve_preview.h"

#include "app/theme.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace quilra;

namespace {

const QSizeF box(300, 148); // plot 10..290 × 10..138

AdjustConfig withCurve(double b, double s, double m, double h, double w)
{
    AdjustConfig c;
    c.curveBlacks = b;
    c.curveShadows = s;
    c.curveMidtones = m;
    c.curveHighlights = h;
    c.curveWhites = w;
    return c;
}

double screenYForHeight(double t) { return 138 - t * 128; }

} // namespace

TEST(ToneCurveGeometry, HitTestTakesTheNearestWithin18AndTheHigherIndexOnTies)
{
    const AdjustConfig flat;
    const QPointF mids = ToneCurveGeometry::pointAt(2, flat, box); // (150, 74)
    const QPointF darks = ToneCurveGeometry::pointAt(1, flat, box); // (80, 106)
    const struct {
        QPointF at;
        std::optional<int> hit;
    } cases[] = {
        {mids + QPointF(18, 0), 2},
        {mids + QPointF(18.01, 0), std::nullopt},
        {mids, 2},
        {(mids + darks) / 2, std::nullopt}, // about 38 from each
        {QPointF(10, 138), 0},
        {QPointF(290, 10), 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToneCurveGeometry::hitIndex(c.at, flat, box), c.hit) << c.at.x() << "," << c.at.y();

    // Points 1 and 2 brought within 18 of one point, equally far: the higher index wins.
    const AdjustConfig close = withCurve(0, 0.25 / 0.48, 0, 0, 0); // Darks raised to the height of Mids
    const QPointF p1 = ToneCurveGeometry::pointAt(1, close, box);
    const QPointF p2 = ToneCurveGeometry::pointAt(2, close, box);
    ASSERT_NEAR(p1.y(), p2.y(), 1e-9);
    const QSizeF narrow(40, 148); // points 1 and 2 are 5 pixels apart
    const QPointF q1 = ToneCurveGeometry::pointAt(1, close, narrow);
    const QPointF q2 = ToneCurveGeometry::pointAt(2, close, narrow);
    EXPECT_EQ(ToneCurveGeometry::hitIndex((q1 + q2) / 2, close, narrow), 2);
}

TEST(ToneCurveGeometry, DragValues)
{
    const AdjustConfig flat;
    const struct {
        int index;
        double pointerY;
        double value;
    } cases[] = {
        {2, screenYForHeight(1.0), 1.0},   // 0.5 / 0.48 clamps to +1
        {2, -50, 1.0},                     // above the box
        {2, screenYForHeight(0.0), -1.0},  // 0.5 / 0.48 clamps to −1
        {2, 500, -1.0},
        {4, screenYForHeight(1.0), 0.0},   // Whites at the top edge
        {0, screenYForHeight(0.24), 0.5},  // Blacks at t = 0.24
        {1, screenYForHeight(0.25), 0.0},
    };
    for (const auto& c : cases) {
        const std::optional<AdjustConfig> next = ToneCurveGeometry::dragTo(c.index, QPointF(5, c.pointerY), flat, box);
        ASSERT_TRUE(next.has_value());
        EXPECT_NEAR(ToneCurveGeometry::offsets(*next)[c.index], c.value, 1e-9) << c.index << " at " << c.pointerY;
        for (int other = 0; other < 5; ++other)
            if (other != c.index)
                EXPECT_EQ(ToneCurveGeometry::offsets(*next)[other], 0.0);
    }
    EXPECT_FALSE(ToneCurveGeometry::dragTo(2, QPointF(5, 5), flat, QSizeF(300, 20)).has_value());
}

TEST(ToneCurvePreviewTest, ADragPicksUpTheFirstPointNearAndMovesItOnlyVertically)
{
    std::vector<AdjustConfig> changes;
    ToneCurvePreview preview([&](const AdjustConfig& c) {
        changes.push_back(c);
    });
    preview.resize(300, 148);
    preview.show();
    const AdjustConfig flat;
    preview.setConfig(flat);

    // Press away from every point: nothing yet; the move comes near Mids and takes it.
    QTest::mousePress(&preview, Qt::LeftButton, {}, QPoint(150, 20));
    EXPECT_FALSE(preview.activeIndex().has_value());
    EXPECT_TRUE(changes.empty());
    QTest::mouseMove(&preview, QPoint(152, 70));
    ASSERT_EQ(preview.activeIndex(), 2);
    ASSERT_EQ(changes.size(), 1u);
    // Sideways to far from any point: the same point, the same height, the same value.
    preview.setConfig(changes.back());
    const double before = changes.back().curveMidtones;
    QMouseEvent sideways(QEvent::MouseMove, QPointF(20, 70), QPointF(20, 70), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&preview, &sideways);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(preview.activeIndex(), 2);
    EXPECT_DOUBLE_EQ(changes.back().curveMidtones, before);
    QTest::mouseRelease(&preview, Qt::LeftButton, {}, QPoint(20, 70));
    EXPECT_FALSE(preview.activeIndex().has_value());
}

TEST(ToneCurvePreviewTest, AFlatCurveIsTheDiagonalOfThePlot)
{
    ToneCurvePreview preview([](const AdjustConfig&) {});
    preview.resize(300, 148);
    const QImage shot = preview.grab().toImage();
    const QColor gold = QuilraTheme::gold();
    // Gold at the point or one pixel beside it (the line is antialiased).
    auto isGold = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const QColor c = shot.pixelColor(x + dx, y + dy);
                if (std::abs(c.red() - gold.red()) < 40 && std::abs(c.green() - gold.green()) < 40 &&
                    std::abs(c.blue() - gold.blue()) < 40)
                    return true;
            }
        return false;
    };
    // Along the diagonal from (10, 138) to (290, 10), away from the handles.
    for (double f : {0.12, 0.37, 0.62, 0.88}) {
        const int x = qRound(10 + f * 280);
        const int y = qRound(138 - f * 128);
        EXPECT_TRUE(isGold(x, y)) << x << "," << y;
    }
    // Off the line, inside the plot: the box's own colour.
    EXPECT_FALSE(isGold(200, 120));
}
