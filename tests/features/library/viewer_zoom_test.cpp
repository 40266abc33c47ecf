/*
 * Checks ViewerZoom's scale and pan. Zooming about a focal point keeps the picture point under it
 * in place. Scales are held between 1 and 8, and very small changes are ignored. Panning is
 * clamped so the scaled picture still covers the view.
 */
#include "features/library/viewer_zoom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quilra {
namespace {

// The picture point that the page-area point `at` shows.
QPointF pictureUnder(const ViewerZoom& zoom, QPointF at)
{
    // Inverting the view transform maps a view point back into picture coordinates.
    return zoom.transform().inverted().map(at);
}

void expectNear(QPointF a, QPointF b)
{
    EXPECT_NEAR(a.x(), b.x(), 1e-6);
    EXPECT_NEAR(a.y(), b.y(), 1e-6);
}

TEST(ViewerZoom, ThePointUnderTheFocalPointStaysPut)
{
    const struct {
        const char* name;
        double firstScale; // reached about the centre first (1: none)
        QPointF pan;
        double target;
        QPointF focal;
    } cases[] = {
        {"from 100 %", 1.0, {0, 0}, 2.5, {300, 200}},
        {"to 250 % after a pan", 2.0, {140, -60}, 2.5, {700, 420}},
        {"to 800 %", 6.4, {-90, 35}, 8.0, {610, 350}},
        {"zooming out stays put too", 6.4, {0, 0}, 4.0, {520, 310}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerZoom zoom;
        zoom.setViewSize({1000, 600});
        zoom.setScale(c.firstScale);
        zoom.pan(c.pan);
        const QPointF before = pictureUnder(zoom, c.focal);
        ASSERT_TRUE(zoom.setScale(c.target, c.focal));
        EXPECT_NEAR(zoom.scale(), c.target, 1e-9);
        expectNear(pictureUnder(zoom, c.focal), before);
    }
}

// 20 is clamped to 8. Going below 1 or above 8 from those limits reports no change. A step of
// 0.0005 is ignored while 0.01 is applied. 1.1/1.25 = 0.88 is clamped to 1.0, and that still
// counts as a change from 1.1.
TEST(ViewerZoom, ScalesAreClampedAndTinyChangesIgnored)
{
    const struct {
        double start;
        double target;
        bool changes;
        double scale;
    } cases[] = {
        {1.0, 20.0, true, 8.0}, {1.0, 0.5, false, 1.0},   {8.0, 9.0, false, 8.0},
        {2.0, 2.0005, false, 2.0}, {2.0, 2.01, true, 2.01}, {1.1, 1.1 / 1.25, true, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        ViewerZoom zoom;
        zoom.setViewSize({800, 500});
        zoom.setScale(c.start);
        EXPECT_EQ(zoom.setScale(c.target), c.changes);
        EXPECT_NEAR(zoom.scale(), c.scale, 1e-9);
    }
}

TEST(ViewerZoom, PanningKeepsThePictureCoveringTheArea)
{
    ViewerZoom zoom;
    zoom.setViewSize({800, 500});
    EXPECT_FALSE(zoom.pan({50, 20})); // nothing to pan at 100 %
    zoom.setScale(2.0);                 // about the centre: dx = -400, dy = -250
    // At 2× over 800×500 the offset can range from 0 to -800 across and 0 to -500 down. +1000 is
    // clamped to dx 0, and -1000 to dy -500.
    zoom.pan({1000, -1000});
    EXPECT_DOUBLE_EQ(zoom.transform().dx(), 0);
    EXPECT_DOUBLE_EQ(zoom.transform().dy(), -500);
    // Back to 100 % from an off-centre pan leaves no offset behind.
    zoom.setScale(1.0, {10, 10});
    EXPECT_TRUE(zoom.transform().isIdentity());
}

} // namespace
} // namespace quilra
