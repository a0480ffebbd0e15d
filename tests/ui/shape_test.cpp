/*
 * Checks the geometry of superellipse corners, the input border drawn with a gap, the theme that
 * hands shapes out to components, and the cutting of convex outlines into triangles. Corner tests
 * start from the fitted numbers for one octant, then place its points at the corners of a real
 * outline and measure how far the path runs from them. Border tests paint into a transparent image
 * and read pixel alpha, while the theme and value tests compare plain objects. The triangle test
 * relies on area and length sums, so it accepts any cut that meets its bounds instead of one fixed
 * list.
 */
#include "ui/shape/app_input_border.h"
#include "ui/shape/app_shape_theme.h"
#include "ui/shape/convex_polygon.h"
#include "ui/shape/superellipse.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace tovrin;

namespace {

// Projects p onto the line and clamps the result to the segment, so a point beyond an end is
// measured to that end. For p (13, 4) and a segment from (0, 0) to (10, 0), t is 1.3, clamped to
// 1, and the distance is hypot(3, 4) = 5.
double distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    // A zero-length segment would divide by zero; it is treated as the single point a. Flattened
    // curves can contain such repeated points.
    const double t = len2 == 0 ? 0 : std::clamp(QPointF::dotProduct(p - a, ab) / len2, 0.0, 1.0);
    const QPointF q = a + ab * t;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

// Measures against the path flattened to line segments, so the result includes the flattening
// error and the callers' tolerances have to leave room for it. An empty path returns the starting
// value, 1e9, which fails any closeness check.
double distanceToPath(const QPainterPath &path, const QPointF &p)
{
    double best = 1e9;
    for (const QPolygonF &poly : path.toSubpathPolygons()) {
        for (qsizetype i = 0; i + 1 < poly.size(); ++i) {
            best = std::min(best, distanceToSegment(p, poly[i], poly[i + 1]));
        }
    }
    return best;
}

int alphaAt(const QImage &image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

} // namespace

// Covers the ways a ratio is looked up: clamped below the first row, averaged halfway between two
// rows, read straight from a row, and extended past the last one. For 8.0 the last row at 5.0 is
// continued by 8 - 5 = 3 steps of a fixed slope.
TEST(Superellipse, OctantFitRows)
{
    struct Case {
        double ratio, n, k;
    };
    const Case cases[] = {
        {2.0, 2.0, 1.13276676},
        {1.5, 2.0, 1.13276676}, // below the table: row 0 unchanged
        {2.05, (2.0 + 2.18349805) / 2, (1.13276676 + 1.20311921) / 2},
        {2.5, 2.7514899, 1.53385819},
        {4.75, (5.62945551 + 6.43023796) / 2, (2.72948597 + 2.98020421) / 2},
        {5.0, 6.43023796, 2.98020421},
        {8.0, 6.43023796 + 3 * 1.559599389, 2.98020421 + 3 * 0.522807185},
    };
    for (const Case &c : cases) {
        const auto [n, x] = superellipse::octantFit(c.ratio);
        EXPECT_NEAR(n, c.n, 1e-9) << c.ratio;
        // The table stores k, while octantFit returns the join's x as a fraction of the half side,
        // 1 - 1 / k. For the first row that is about 0.1172.
        EXPECT_NEAR(x, 1.0 - 1.0 / c.k, 1e-9) << c.ratio;
    }
}

// The ratio looked up is twice the half side over the radius: 2 * 25 / 25 = 2 gives the circle,
// and 2 * 100 / 25 = 8 gives the extended row tested above. Coordinates are measured from the
// centre of the square that the octant belongs to.
TEST(Superellipse, OctantExamples)
{
    const SuperellipseOctant circle = superellipse::octant(25, 25);
    EXPECT_NEAR(circle.n, 2.0, 1e-6);
    EXPECT_NEAR(circle.j.x(), 2.9301, 1e-4);
    EXPECT_NEAR(circle.j.y(), 24.8277, 1e-4);
    EXPECT_NEAR(circle.r, 25.0, 1e-4);
    EXPECT_NEAR(circle.c.x(), 0.0, 1e-4);
    EXPECT_NEAR(circle.c.y(), 0.0, 1e-4);

    // The values can be cross-checked by hand. From c to j is (1.9224, 23.5147), whose length is
    // 23.593, the radius r. Likewise j.x is 100 times the fitted fraction 0.780153.
    const SuperellipseOctant wide = superellipse::octant(100, 25);
    EXPECT_NEAR(wide.n, 11.109036, 1e-5);
    EXPECT_NEAR(wide.j.x(), 78.0153, 1e-4);
    EXPECT_NEAR(wide.j.y(), 99.4119, 1e-4);
    EXPECT_NEAR(wide.r, 23.5932, 1e-4);
    EXPECT_NEAR(wide.c.x(), 76.0929, 1e-4);
    EXPECT_NEAR(wide.c.y(), 75.8972, 1e-4);

    // A radius this close to zero gives a default octant instead of a fit with an enormous ratio.
    EXPECT_EQ(superellipse::octant(50, 0.001), SuperellipseOctant{});
}

// Every corner has its own radius, so a mix-up between corners moves the outline off the expected
// points. None exceeds 40, half the shorter side; a larger one would be limited by the path, and
// the points computed here from the raw radius would no longer match.
TEST(Superellipse, OutlinePassesThroughEveryCornersHandOverPoints)
{
    const QRectF rect(10, 20, 200, 80);
    const AppRadius radius{5, 30, 12, 40};
    const QPainterPath path = superellipse::path(rect, radius);
    const double hw = rect.width() / 2;
    const double hh = rect.height() / 2;
    struct Corner {
        // The two directions point from the corner into the rectangle, which lets one formula
        // serve all four corners without separate sign handling.
        QPointF p, u, v; // corner, back along the top/bottom edge, along the side
        double r;
    };
    const Corner corners[] = {
        {rect.topLeft(), {1, 0}, {0, 1}, radius.topLeft},
        {rect.topRight(), {-1, 0}, {0, 1}, radius.topRight},
        {rect.bottomRight(), {-1, 0}, {0, -1}, radius.bottomRight},
        {rect.bottomLeft(), {1, 0}, {0, -1}, radius.bottomLeft},
    };
    for (const Corner &c : corners) {
        // Each corner joins two octants, one fitted to the half width of 100 and one to the half
        // height of 40, so the curve usually differs along the two edges.
        const SuperellipseOctant a = superellipse::octant(hw, c.r);
        const SuperellipseOctant b = superellipse::octant(hh, c.r);
        // Octant points are relative to a centre, so subtracting them from the half side gives the
        // distance from the corner. The second octant swaps the two directions, because its x runs
        // along the side instead of the top or bottom edge.
        const QPointF jA = c.p + c.u * (hw - a.j.x()) + c.v * (hw - a.j.y());
        const QPointF jB = c.p + c.v * (hh - b.j.x()) + c.u * (hh - b.j.y());
        // The factor is 1 - 1 / sqrt(2), the inset along each axis of the point at 45 degrees on a
        // circle of radius r. Both octants meet there whatever their half sides are.
        const double g = 0.2928932188134524 * c.r;
        const QPointF m = c.p + c.u * g + c.v * g;
        EXPECT_LT(distanceToPath(path, jA), 0.01) << c.r;
        EXPECT_LT(distanceToPath(path, jB), 0.01) << c.r;
        EXPECT_LT(distanceToPath(path, m), 0.01) << c.r;
        // The two arcs meet at M: both centres lie R away from it.
        const QPointF cA = c.p + c.u * (hw - a.c.x()) + c.v * (hw - a.c.y());
        EXPECT_NEAR(std::hypot(m.x() - cA.x(), m.y() - cA.y()), a.r, 1e-6);
    }
    // Cubics stand for the superellipse arcs: within a hundredth of a pixel.
    const QRectF bounds = path.boundingRect();
    EXPECT_NEAR(bounds.left(), rect.left(), 0.01);
    EXPECT_NEAR(bounds.top(), rect.top(), 0.01);
    EXPECT_NEAR(bounds.right(), rect.right(), 0.01);
    EXPECT_NEAR(bounds.bottom(), rect.bottom(), 0.01);
}

// The fit gives an exponent of 2 when the radius is half the side, so samples all along the path
// should stay 25 from the centre. The tolerance of 0.05 allows for the cubics that stand in for
// the curve.
TEST(Superellipse, SquareWithHalfSideRadiusIsACircle)
{
    const QRectF square(0, 0, 50, 50);
    const QPainterPath path = AppShape::all(25).pathOf(square);
    for (int i = 0; i <= 400; ++i) {
        const QPointF p = path.pointAtPercent(i / 400.0);
        EXPECT_NEAR(std::hypot(p.x() - 25, p.y() - 25), 25.0, 0.05) << i;
    }
}

TEST(Superellipse, PillAndShrinkAndGrow)
{
    const QRectF rect(0, 0, 120, 40);
    // 1000 is a pill: the same as half the shortest side.
    EXPECT_EQ(superellipse::path(rect, AppRadius::all(1000)), superellipse::path(rect, AppRadius::all(20)));

    // The inset is taken off the radius as well as the sides, 12 - 4 = 8, which keeps the inner
    // outline parallel to the outer one.
    const QPainterPath inner = superellipse::shrunk(rect, AppRadius::all(12), 4);
    EXPECT_EQ(inner, superellipse::path(rect.adjusted(4, 4, -4, -4), AppRadius::all(8)));
    // Radii stop at 0: a square-cornered rectangle.
    const QPainterPath square = superellipse::shrunk(rect, AppRadius::all(3), 5);
    // A point only 0.01 inside both edges of the corner would fall outside if any rounding were
    // left after 3 - 5 is limited to 0.
    EXPECT_TRUE(square.contains(QPointF(5.01, 5.01)));
    EXPECT_EQ(square.boundingRect(), rect.adjusted(5, 5, -5, -5));
    // Growing is the reverse.
    EXPECT_EQ(superellipse::shrunk(rect, AppRadius::all(0), -6),
        superellipse::path(rect.adjusted(-6, -6, 6, 6), AppRadius::all(6)));
    // A rectangle without width yields an empty path rather than a degenerate outline.
    EXPECT_TRUE(superellipse::path(QRectF(0, 0, 0, 10), AppRadius::all(4)).isEmpty());
}

TEST(AppRadius, Constructors)
{
    EXPECT_EQ(AppRadius::top(), (AppRadius{28, 28, 0, 0}));
    EXPECT_EQ(AppRadius::vertical(3, 7), (AppRadius{3, 3, 7, 7}));
    EXPECT_EQ(AppShape::all(16), AppShape::of(AppRadius::all(16)));
    EXPECT_NE(AppShape::all(16), AppShape::all(15));
}

TEST(AppInputBorder, GapInTheTopEdge)
{
    const QRectF rect(0, 0, 200, 56);
    const AppInputBorder border = AppInputBorder::standard();
    // The image starts fully transparent, so any alpha read later comes from the stroke alone. The
    // painter is ended before the image is returned, so it is not still active on an image that is
    // being handed over.
    const auto paint = [&](std::optional<double> gapStart, double percentage, Qt::LayoutDirection dir) {
        QImage image(200, 56, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        border.paint(painter, rect, gapStart, 40, percentage, dir);
        painter.end();
        return image;
    };
    // A 24-wide gap from 8 right of the inner left edge (0.5): 8.5..32.5.
    const QImage ltr = paint(12.0, 0.5, Qt::LeftToRight);
    // Only columns wholly inside the gap are tested; 8 and 32 are cut in half by its ends.
    for (int x = 9; x <= 31; ++x) {
        EXPECT_EQ(alphaAt(ltr, x, 0), 0) << x;
    }
    EXPECT_GT(alphaAt(ltr, 34, 0), 150);
    EXPECT_GT(alphaAt(ltr, 100, 0), 200);
    EXPECT_GT(alphaAt(ltr, 100, 55), 200);
    EXPECT_GT(alphaAt(ltr, 0, 28), 200);

    // Right to left: 12 + 4 - 24 = -8, clamped to the inner edge: 0.5..24.5.
    const QImage rtl = paint(12.0, 0.5, Qt::RightToLeft);
    EXPECT_EQ(alphaAt(rtl, 20, 0), 0);
    // Column 28 lies in the left-to-right gap but outside this one, so it is the check that tells
    // the two directions apart.
    EXPECT_GT(alphaAt(rtl, 28, 0), 200);

    // Either a missing start or a progress of zero closes the gap, so columns 20 and 28, clear in
    // the first image, are now painted.
    for (const QImage &closed : {paint(std::nullopt, 0.5, Qt::LeftToRight), paint(12.0, 0.0, Qt::LeftToRight)}) {
        for (int x : {20, 28, 100}) {
            EXPECT_GT(alphaAt(closed, x, 0), 150) << x;
        }
    }
}

TEST(AppInputBorder, ValueOperations)
{
    const AppInputBorder border = AppInputBorder::standard();
    EXPECT_EQ(border.borderRadius, AppRadius::all(16));
    EXPECT_EQ(border.gapMargin, 4.0);
    EXPECT_EQ(border.borderSide.strokeAlign, -1.0);
    // With an alignment of -1 the whole stroke lies inside the outline, so its full width counts
    // towards the dimensions.
    EXPECT_EQ(border.dimensions(), QMarginsF(1, 1, 1, 1));

    const AppInputBorder zero = border.scale(0);
    EXPECT_EQ(zero.borderSide.width, 0.0);
    EXPECT_EQ(zero.borderRadius, AppRadius::all(0));
    EXPECT_EQ(zero.gapMargin, 0.0);
    // A missing border acts as nothing to blend with: coming from it scales by t, and going to it
    // scales by 1 - t, hence 0.7.
    EXPECT_EQ(border.lerpFrom(std::nullopt, 0.3), border.scale(0.3));
    EXPECT_EQ(border.lerpTo(std::nullopt, 0.3), border.scale(0.7));

    AppInputBorder other = border;
    other.gapMargin = 6;
    EXPECT_NE(other, border);
    other.borderRadius = AppRadius::all(8);
    // Radii blend, so 16 and 8 give 12. The gap margin does not: 4 and 6 would average 5, yet
    // blending in either direction gives 6.
    const auto mid = border.lerpFrom(InputBorder{other}, 0.5);
    ASSERT_TRUE(mid);
    EXPECT_EQ(mid->borderRadius, AppRadius::all(12));
    EXPECT_EQ(mid->gapMargin, 6.0);
    EXPECT_EQ(border.lerpTo(InputBorder{other}, 0.5)->gapMargin, 6.0);
    // There is no blend with a border of another kind, so the result is empty and the caller has
    // to handle that.
    EXPECT_FALSE(border.lerpFrom(InputBorder{&NoInputBorder::instance()}, 0.5));

    BorderSide red;
    red.color = Qt::red;
    // Starting from a border whose margin and radius differ from the standard ones shows that both
    // are carried over and not reset.
    const AppInputBorder copied = other.copyWith(red);
    EXPECT_EQ(copied.borderSide, red);
    EXPECT_EQ(copied.gapMargin, 6.0);
    EXPECT_EQ(copied.borderRadius, AppRadius::all(8));

    // The comparisons use addresses: scaling or copying this border has to return the shared
    // instance itself, not an equal object.
    const NoInputBorder &none = NoInputBorder::instance();
    EXPECT_EQ(&none.scale(2), &none);
    EXPECT_EQ(&none.copyWith(), &none);
    EXPECT_EQ(none.dimensions(), QMarginsF());
    EXPECT_FALSE(NoInputBorder::isOutline());
}

TEST(WithAppShapes, ComponentTable)
{
    ThemeData light;
    const ThemeData t = AppShapeThemeExt::withAppShapes(light);
    EXPECT_EQ(t.cardTheme.shape, AppShape::all(16));
    EXPECT_EQ(t.dialogTheme.shape, AppShape::all(34));
    EXPECT_EQ(t.bottomSheetTheme.shape, AppShape::top());
    EXPECT_EQ(t.snackBarTheme.shape, AppShape::all(4));
    EXPECT_EQ(t.chipTheme.shape, AppShape::all(8));
    EXPECT_EQ(t.popupMenuTheme.shape, AppShape::all(16));
    EXPECT_EQ(t.menuTheme.style->shape, StateProperty<AppShape>::all(AppShape::all(16)));
    EXPECT_EQ(t.inputDecorationTheme.border, AppInputBorder::standard());
    EXPECT_EQ(t.floatingActionButtonTheme.shape, AppShape::all(16));
    EXPECT_EQ(t.navigationBarTheme.indicatorShape, AppShape::all(1000));
    EXPECT_EQ(t.navigationRailTheme.indicatorShape, AppShape::all(1000));
    EXPECT_EQ(t.progressIndicatorTheme.borderRadius, AppRadius::all(1000));
    // The tooltip colour depends on brightness, as the dark theme at the end of the test gets
    // white with the same alpha, 230.
    EXPECT_EQ(t.tooltipTheme.decoration->color, QColor(0x61, 0x61, 0x61, 230));
    EXPECT_EQ(t.tooltipTheme.decoration->shape, AppShape::all(4));
    for (const ButtonThemeData *b : {&t.filledButtonTheme, &t.textButtonTheme, &t.outlinedButtonTheme,
             &t.elevatedButtonTheme, &t.iconButtonTheme}) {
        // The assertion stops the test before an empty style is dereferenced on the next line.
        ASSERT_TRUE(b->style);
        EXPECT_EQ(b->style->shape->resolve(StatePressed), AppShape::all(1000));
    }

    ThemeData dark;
    dark.colorScheme.brightness = Brightness::dark;
    EXPECT_EQ(AppShapeThemeExt::withAppShapes(dark).tooltipTheme.decoration->color, QColor(255, 255, 255, 230));
}

// Merging works field by field. A shape already set by the theme stays at 6, while a style that
// sets only a side keeps it and still receives the default shape of 1000.
TEST(WithAppShapes, ThemeButtonStylesAndMenuStyleWin)
{
    ThemeData theme;
    ButtonStyle own;
    own.shape = StateProperty<AppShape>::all(AppShape::all(6));
    theme.filledButtonTheme.style = own;
    ButtonStyle sideOnly;
    sideOnly.side = StateProperty<BorderSide>::all(BorderSide{});
    theme.textButtonTheme.style = sideOnly;
    MenuStyle menu;
    menu.backgroundColor = StateProperty<QColor>::all(QColor(Qt::red));
    theme.menuTheme.style = menu;

    const ThemeData t = AppShapeThemeExt::withAppShapes(theme);
    EXPECT_EQ(t.filledButtonTheme.style->shape->resolve(0), AppShape::all(6));
    EXPECT_EQ(t.textButtonTheme.style->shape->resolve(0), AppShape::all(1000));
    EXPECT_EQ(t.textButtonTheme.style->side, sideOnly.side);
    EXPECT_EQ(t.menuTheme.style->backgroundColor, menu.backgroundColor);
    EXPECT_EQ(t.menuTheme.style->shape->resolve(StateHovered), AppShape::all(16));
}

namespace {

// The area is signed by the direction of the turn. The points (0, 0), (10, 0), (0, 10) give 50,
// and swapping the last two gives -50, which is how a turned-over triangle is noticed.
double convexTriangleArea(const QPointF &a, const QPointF &b, const QPointF &c)
{
    return ((b.x() - a.x()) * (c.y() - a.y()) - (c.x() - a.x()) * (b.y() - a.y())) / 2;
}

double convexLength(const QPointF &a, const QPointF &b)
{
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

} // namespace

// A convex outline cut into n - 2 triangles that tile it exactly (their
// areas add up to its area, none turned over), with the long cuts inside:
// the triangles' edges add up to the outline's length once per halving
// (about log2 n times), where a fan from one point would cross the whole
// shape once per vertex.
TEST(ConvexPolygonTriangles, TileTheOutlineWithShortCuts)
{
    QPolygonF circle;
    for (int i = 0; i < 128; ++i) {
        const double a = 2 * M_PI * i / 128;
        circle.append(QPointF(100 + 80 * std::cos(a), 100 + 80 * std::sin(a)));
    }
    QPolygonF card = superellipse::path(QRectF(0, 0, 224, 260), AppRadius::all(24)).toFillPolygon();
    // The fill polygon ends by repeating its first point. The loops below close the outline with a
    // modulo, so the repeat would add an edge of zero length and one vertex too many.
    card.removeLast();
    const struct {
        const char *name;
        QPolygonF polygon;
    } cases[] = {
        {"triangle", QPolygonF({QPointF(0, 0), QPointF(10, 0), QPointF(0, 10)})},
        {"square", QPolygonF({QPointF(0, 0), QPointF(10, 0), QPointF(10, 10), QPointF(0, 10)})},
        {"circle", circle},
        {"card", card},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QPolygonF &polygon = c.polygon;
        const int n = int(polygon.size());
        const std::vector<std::array<int, 3>> triangles = convexPolygonTriangles(polygon);
        ASSERT_EQ(int(triangles.size()), n - 2);
        double area = 0;
        double outline = 0;
        for (int i = 0; i < n; ++i) {
            // Sums signed triangles from the origin to each edge, which gives the outline's area
            // wherever the origin lies. The square collects 0 + 50 + 50 + 0 = 100.
            area += convexTriangleArea(QPointF(), polygon[i], polygon[(i + 1) % n]);
            outline += convexLength(polygon[i], polygon[(i + 1) % n]);
        }
        double covered = 0;
        double cuts = 0;
        for (const std::array<int, 3> &t : triangles) {
            // Corners are indices into the polygon, and the assertions stop the test before a bad
            // one is used to read a point.
            for (const int corner : t) {
                ASSERT_GE(corner, 0);
                ASSERT_LT(corner, n);
            }
            // The sign is compared with that of the whole outline, so polygons listed in either
            // direction are accepted.
            const double piece = convexTriangleArea(polygon[t[0]], polygon[t[1]], polygon[t[2]]);
            // (A flattened curve's near-repeated points leave slivers of
            // a hundredth of a pixel either way.)
            EXPECT_GE(area > 0 ? piece : -piece, -1e-2) << "turned the same way as the outline";
            covered += piece;
            // Adds each triangle's full perimeter, so an inner cut shared by two triangles counts
            // twice and an outline edge once. For the circle the limit is 2 * 7 + 2 = 16 outline
            // lengths.
            cuts += convexLength(polygon[t[0]], polygon[t[1]]) + convexLength(polygon[t[1]], polygon[t[2]])
                + convexLength(polygon[t[2]], polygon[t[0]]);
        }
        EXPECT_NEAR(covered, area, 1e-6 * std::abs(area));
        EXPECT_LT(cuts, (2 * std::log2(n) + 2) * outline);
    }
    // Fewer than three points enclose nothing, so the result is an empty list.
    EXPECT_TRUE(convexPolygonTriangles(QPolygonF({QPointF(0, 0), QPointF(1, 1)})).empty());
}
