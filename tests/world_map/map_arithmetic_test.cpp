/*
 * Pins the numbers of the map's geometry: a Mercator projection cropped to latitudes 84 to -58,
 * the viewport that places the map in a box, and the blend between two viewports. Points go from
 * degrees to a unit map whose y grows downward, and from there through a viewport to box units.
 * The tests share no state and load no asset.
 */
#include "tovrin/views/world_map/map_viewport.h"
#include "tovrin/views/world_map/world_map_data.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

TEST(MapArithmetic, CroppedMercatorConstants)
{
    EXPECT_NEAR(yTop(), 2.9487002, 1e-6);
    EXPECT_NEAR(yBottom(), -1.2491606, 1e-6);
    // Width over height: 2π / (2.9487002 + 1.2491606) = 1.4967588.
    EXPECT_NEAR(worldAspect(), 1.4967588, 1e-6);
}

TEST(MapArithmetic, ProjectionSpansTheCroppedMap)
{
    // x is (longitude + 180) / 360, so 72 gives 252 / 360 = 0.7; y is measured down from yTop(),
    // which puts the equator at about 0.702.
    const struct {
        double longitude, latitude, x, y;
    } cases[] = {
        {-180, 84, 0, 0},
        {180, -58, 1, 1},
        {0, 90, 0.5, 0}, // clamped to the top
        {0, -80, 0.5, 1}, // clamped to the bottom
        {72, 0, 0.7, 2.9487002 / (2.9487002 + 1.2491606)},
    };
    for (const auto &c : cases) {
        const QPointF p = projectLonLat(c.longitude, c.latitude);
        EXPECT_NEAR(p.x(), c.x, 1e-6) << c.longitude << " " << c.latitude;
        EXPECT_NEAR(p.y(), c.y, 1e-6) << c.longitude << " " << c.latitude;
    }
}

TEST(MapArithmetic, DefaultViewFillsTheBoxWidthAndCentresItsPoint)
{
    const MapViewport view = MapViewport::defaultView();
    const QSizeF box(1000, 500);
    // The larger of the width and the height times the aspect wins, here 1000 against about 748,
    // so the map covers the box.
    EXPECT_DOUBLE_EQ(view.scaleIn(box), 1000.0);
    const QPointF centre = view.toBox(box, {0.7, 0.4});
    EXPECT_NEAR(centre.x(), 500.0, 1e-9);
    EXPECT_NEAR(centre.y(), 250.0, 1e-9);
    // One unit of y is the map's height: the width over the aspect.
    const QPointF below = view.toBox(box, {0.7, 0.5});
    EXPECT_NEAR(below.y() - centre.y(), 100.0 / worldAspect(), 1e-9);
    // A tall box takes the map's height from the box's.
    EXPECT_NEAR(view.scaleIn({390, 844}), 844 * worldAspect(), 1e-9);
    const MapViewport zoomed{{0.7, 0.4}, 3.2};
    EXPECT_NEAR(zoomed.scaleIn(box), 3200.0, 1e-9);
}

TEST(MapArithmetic, LerpMovesCentreAndZoomLinearly)
{
    const MapViewport a{{0.2, 0.6}, 1.0};
    const MapViewport b{{0.8, 0.2}, 3.2};
    const struct {
        double t;
        MapViewport expected;
    } cases[] = {
        {0.0, a},
        {0.5, {{0.5, 0.4}, 2.1}},
        {1.0, b},
    };
    for (const auto &c : cases) {
        const MapViewport v = MapViewport::lerp(a, b, c.t);
        EXPECT_NEAR(v.center.x(), c.expected.center.x(), 1e-12) << c.t;
        EXPECT_NEAR(v.center.y(), c.expected.center.y(), 1e-12) << c.t;
        EXPECT_NEAR(v.zoom, c.expected.zoom, 1e-12) << c.t;
        // The tween has to agree with lerp: halfway from 1.0 to 3.2 is 2.1.
        const MapViewport tweened = MapViewportTween{a, b}.transform(c.t);
        EXPECT_NEAR(tweened.zoom, c.expected.zoom, 1e-12) << c.t;
    }
}

} // namespace
} // namespace tovrin
