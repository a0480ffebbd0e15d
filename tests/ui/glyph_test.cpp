/*
 * Paints glyphs into transparent images and reads back single pixels or compares whole images,
 * then checks path geometry, SVG path parsing and the icon item in a QML scene. The painting tests
 * go through one helper that builds a new painter per call, so repeated calls also exercise
 * whatever is kept between paints. A second, plain renderer with nothing kept supplies the
 * reference images. Shape coordinates lie on a grid of 24 units, which both renderers scale to the
 * side asked for.
 */
#include "qml_scene.h"

#include "ui/icons/glyph_icon.h"
#include "ui/icons/glyph_painter.h"
#include "ui/icons/glyphs.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

using namespace tovrin;

namespace {

QImage render(const Glyph &glyph, double fill, QColor color, int side)
{
    // Starting from full transparency makes the alpha read back the glyph's own coverage.
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    GlyphPainter(&glyph, fill, color).paint(painter, QSizeF(side, side));
    // Ends painting before the image is handed back, so no painter is still active on it.
    painter.end();
    return image;
}

// Takes glyph units and truncates to a pixel: at side 48 the scale is 2, so 7.5 reads pixel 15.
// The image must be square, since the width gives both scales, and coordinates must stay from 0 to
// below 24 to hit a pixel.
int alpha(const QImage &image, double gx, double gy)
{
    const double scale = image.width() / 24.0;
    return qAlpha(image.pixel(int(gx * scale), int(gy * scale)));
}

// Compares flattened outlines point by point, in order. Two paths over the same ground still
// differ if they start elsewhere or are split into other segments; the tolerance is a distance in
// path units.
bool samePath(const QPainterPath &a, const QPainterPath &b, double tolerance = 1e-6)
{
    const QList<QPolygonF> pa = a.toSubpathPolygons();
    const QList<QPolygonF> pb = b.toSubpathPolygons();
    if (pa.size() != pb.size()) {
        return false;
    }
    for (qsizetype i = 0; i < pa.size(); ++i) {
        if (pa[i].size() != pb[i].size()) {
            return false;
        }
        for (qsizetype j = 0; j < pa[i].size(); ++j) {
            if (QLineF(pa[i][j], pb[i][j]).length() > tolerance) {
                return false;
            }
        }
    }
    return true;
}

// An information glyph without the detail dot, and a ring body for bands.
const Glyph &ringWithLine()
{
    // Static, so the returned reference stays valid and the glyph keeps one address over repeated
    // paints. The ring's top edge is at 12 - 8.8 = 3.2, which the pixel checks count from.
    static const Glyph glyph{{
        GlyphCircle{GlyphRole::body, false, 12, 12, 8.8},
        GlyphPolyline{GlyphRole::detail, false, {{12, 10}, {12, 16}}},
    }};
    return glyph;
}

} // namespace

TEST(GlyphPainter, FillZeroLeavesTheBodyHollow)
{
    for (int side : {24, 48}) {
        const QImage image = render(ringWithLine(), 0.0, Qt::black, side);
        EXPECT_EQ(alpha(image, 7.5, 12), 0) << side; // inside the body
        EXPECT_GT(alpha(image, 12, 12.5), 100) << side; // the detail line
        // A stroke 1.8 wide centred on 3.2 covers 2.3 to 4.1, so the pixel row holding 3.25 is
        // fully inked at both sizes.
        EXPECT_GT(alpha(image, 12, 3.2 + 0.05), 100) << side; // the outline
    }
}

TEST(GlyphPainter, HalfFillDrawsNoDetailsAndTheInnerBand)
{
    const QImage image = render(ringWithLine(), 0.5, Qt::black, 48);
    // Band 0.9 + (8.8 - 0.9) / 2 = 4.85 thick, from the outline inward.
    EXPECT_EQ(alpha(image, 12.2, 12.5), 0); // where the detail was
    // The band runs from 3.2 to 3.2 + 4.85 = 8.05: 7.2 lies inside it and 9.7 beyond it.
    EXPECT_GT(alpha(image, 12, 3.2 + 4.0), 200); // inside the band
    EXPECT_EQ(alpha(image, 12, 3.2 + 6.5), 0); // past the band
}

TEST(GlyphPainter, FullFillIsSolidWithDetailsCutOut)
{
    const QImage image = render(ringWithLine(), 1.0, Qt::black, 48);
    EXPECT_EQ(alpha(image, 7.5, 12), 255);
    // Alpha 0 shows that the detail is erased down to transparency, not painted over in another
    // colour.
    EXPECT_EQ(alpha(image, 12, 13), 0); // the detail line is cleared
    EXPECT_EQ(alpha(image, 16, 12), 255);
    const QImage info = render(glyphs::information(), 1.0, Qt::black, 48);
    EXPECT_EQ(alpha(info, 12, 7.5), 0); // the filled dot is cut out at full size
}

TEST(GlyphPainter, TranslucentColourCompositesOnce)
{
    // Two strokes that overlap at the centre. Blended one by one at half alpha they would reach
    // 0.75 there, about 191; composited once, the crossing matches the arms at about 128.
    static const Glyph cross{{
        GlyphPolyline{GlyphRole::line, false, {{4, 12}, {20, 12}}},
        GlyphPolyline{GlyphRole::line, false, {{12, 4}, {12, 20}}},
    }};
    QColor half(Qt::black);
    half.setAlphaF(0.5f);
    const QImage image = render(cross, 0.0, half, 48);
    const int crossing = alpha(image, 12, 12);
    const int arm = alpha(image, 6, 12);
    EXPECT_NEAR(crossing, 128, 3);
    EXPECT_NEAR(arm, 128, 3);
}

namespace {

QPen roundPen(const QColor &c, double width)
{
    QPen pen(c, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// The glyph painted step by step with plain strokes and fills, as the
// painter's rules read, with nothing kept between paints.
QImage renderPlainly(const Glyph &glyph, double fill, QColor color, int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const bool second = fill > 0.5;
    // Strength of the details, falling from 1 to 0 over the first half of the fill and rising back
    // to 1 over the second. Fill 0.25 draws them at 0.5, fill 0.75 cuts them out at 0.5, and at
    // 0.5 they are gone.
    const double k = second ? (fill - 0.5) / 0.5 : 1.0 - fill / 0.5;
    // A translucent colour needs a layer so that overlaps blend once; cut-outs get one because
    // clearing erases whatever the target holds.
    const bool layered = color.alphaF() < 1.0f || (second && k > 0);
    QImage layer(side, side, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    // Shapes go down opaque; the colour's alpha is applied once, when the layer is drawn onto the
    // image.
    QColor opaque = color;
    opaque.setAlphaF(1.0f);
    QPainter p(layered ? &layer : &image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(side / 24.0, side / 24.0);
    for (const GlyphShape &shape : glyph.shapes) {
        const QPainterPath path = pathOf(shape);
        if (roleOf(shape) != GlyphRole::body || fill <= 0) {
            continue;
        }
        if (fill >= 1) {
            p.fillPath(path, opaque);
            continue;
        }
        // Half the shorter side is the depth at which the band closes over the middle, 8.8 for the
        // ring.
        const double half = std::min(path.boundingRect().width(), path.boundingRect().height()) / 2.0;
        p.save();
        p.setClipPath(path, Qt::IntersectClip);
        // The clip keeps just the inner half of the stroke, hence the doubled width. For the ring
        // at fill 0.5 the band is 7.9 × 0.5 + 0.9 = 4.85 and the pen 9.7.
        p.strokePath(path, roundPen(opaque, ((half - 0.9) * fill + 0.9) * 2.0));
        p.restore();
    }
    // The guard matters at fill 0.5: a pen of width 0 is cosmetic in Qt and would still draw a
    // hairline.
    if (k > 0) {
        p.save();
        p.setCompositionMode(second ? QPainter::CompositionMode_Clear : QPainter::CompositionMode_SourceOver);
        for (const GlyphShape &shape : glyph.shapes) {
            const QPainterPath path = pathOf(shape);
            if (roleOf(shape) != GlyphRole::detail) {
                continue;
            }
            if (isFilled(shape)) {
                const QPointF centre = path.boundingRect().center();
                p.save();
                // Moves the origin to the shape's centre, so a filled detail shrinks in place
                // instead of towards the glyph's corner.
                p.translate(centre);
                p.scale(k, k);
                p.translate(-centre);
                p.fillPath(path, opaque);
                p.restore();
            } else {
                p.strokePath(path, roundPen(opaque, k * 1.8));
            }
        }
        p.restore();
    }
    // Outlines and lines come after the details, so a cut-out cannot erase them. The restore above
    // has already ended the clear mode.
    for (const GlyphShape &shape : glyph.shapes) {
        const QPainterPath path = pathOf(shape);
        if (roleOf(shape) == GlyphRole::detail) {
            continue;
        }
        if (isFilled(shape)) {
            p.fillPath(path, opaque);
        } else {
            // Lines thicken from 1.8 to 2.2 with the fill, while body outlines stay at 1.8. The
            // clamp holds for fills outside 0 to 1.
            const double width = roleOf(shape) == GlyphRole::line ? 1.8 + 0.4 * std::clamp(fill, 0.0, 1.0) : 1.8;
            p.strokePath(path, roundPen(opaque, width));
        }
    }
    p.end();
    if (layered) {
        QPainter onto(&image);
        onto.setOpacity(color.alphaF());
        onto.drawImage(0, 0, layer);
    }
    return image;
}

} // namespace

TEST(GlyphPainter, KeptOutlinesAndStepImagesPaintWhatPlainStrokesPaint)
{
    QColor translucent(200, 30, 30);
    translucent.setAlphaF(0.5f);
    const Glyph *all[] = {&glyphs::information(), &glyphs::network(), &glyphs::eye(), &glyphs::eyeStruck(),
        &glyphs::magnifier(), &glyphs::check()};
    for (std::size_t g = 0; g < std::size(all); ++g) {
        const Glyph *glyph = all[g];
        // The fills cover both ends, fading details (0.3, 0.4), the point without details (0.5)
        // and a partial cut-out (0.75).
        for (double fill : {0.0, 0.3, 0.4, 0.5, 0.75, 1.0}) {
            for (const QColor &color : {QColor(10, 120, 200), translucent}) {
                // At 12 px the steady strokes are thinner than a pixel.
                for (int side : {12, 24, 48}) {
                    // One reference serves the three paints below. The match is exact, pixel for
                    // pixel, so a kept outline or image may not differ even by rounding.
                    const QImage expected = renderPlainly(*glyph, fill, color, side);
                    // The first paint builds, the second keeps images and the
                    // outlines of repeated widths, the third replays them.
                    for (int paint = 0; paint < 3; ++paint) {
                        EXPECT_TRUE(render(*glyph, fill, color, side) == expected)
                            << "glyph " << (glyph - all[0]) << " fill " << fill << " side " << side << " alpha "
                            << color.alphaF() << " paint " << paint;
                    }
                }
            }
        }
    }
}

TEST(GlyphPainter, AGlyphChangedInPlacePaintsItsNewShapes)
{
    Glyph glyph{{GlyphCircle{GlyphRole::body, false, 12, 12, 8.8}}};
    const Glyph cross{{
        GlyphPolyline{GlyphRole::line, false, {{6, 6}, {18, 18}}},
        GlyphPolyline{GlyphRole::line, false, {{18, 6}, {6, 18}}},
    }};
    // Repeats the paint so that anything kept for this glyph is in place before its shapes change.
    for (int paint = 0; paint < 3; ++paint) {
        (void)render(glyph, 1.0, Qt::black, 24);
    }
    // The glyph's address and its number of shapes stay the same; just the radius differs, so
    // neither is enough to tell that kept results are stale.
    glyph.shapes[0] = GlyphCircle{GlyphRole::body, false, 12, 12, 5};
    const Glyph smaller{{GlyphCircle{GlyphRole::body, false, 12, 12, 5}}};
    EXPECT_TRUE(render(glyph, 1.0, Qt::black, 24) == render(smaller, 1.0, Qt::black, 24));
    glyph.shapes = cross.shapes;
    EXPECT_TRUE(render(glyph, 0.0, Qt::black, 24) == renderPlainly(cross, 0.0, Qt::black, 24));
}

TEST(GlyphPainter, SliversWhereComputedPiecesMeetAddNoInk)
{
    // An outline whose pieces meet a hair apart, as rounded corners computed
    // from two curves do, paints as the same outline without the gaps.
    static const Glyph clean{{GlyphPath(GlyphRole::body, "M4 4 H12 L20 4 V20 H4 Z")}};
    // The extra point is about 0.0004 units from the corner before it, roughly a thousandth of a
    // pixel at side 64. Its short segment runs in another direction than its neighbours, so
    // stroking its joins could add ink.
    static const Glyph slivered{{GlyphPath(GlyphRole::body, "M4 4 H12 L12.0002 4.0003 L20 4 V20 H4 Z")}};
    for (double fill : {0.0, 0.25, 0.75}) {
        for (int side : {24, 64}) {
            EXPECT_TRUE(render(slivered, fill, Qt::black, side) == render(clean, fill, Qt::black, side))
                << "fill " << fill << " side " << side;
        }
    }
}

TEST(GlyphShapes, PolylineCorners)
{
    // A corner over half an edge is rounded with half that edge.
    const GlyphPolyline big{GlyphRole::line, false, {{0, 0}, {10, 0, 20}, {10, 4}}};
    const GlyphPolyline capped{GlyphRole::line, false, {{0, 0}, {10, 0, 20}, {10, 4}}};
    // Each side of the corner is capped by its own edge: a corner of 20 starts 5 before the vertex
    // and ends 2 after it. Element 1 is the end of the first line, element 4 the end point of the
    // curve.
    EXPECT_NEAR(big.path().elementAt(1).x, 5.0, 1e-9); // half of the 10-long edge
    EXPECT_NEAR(big.path().elementAt(4).y, 2.0, 1e-9); // half of the 4-long edge (quadratics become cubics)
    const GlyphPolyline small{GlyphRole::line, false, {{0, 0}, {10, 0, 2}, {10, 4}}};
    EXPECT_TRUE(samePath(big.path(), capped.path()));
    QPainterPath expected;
    expected.moveTo(0, 0);
    expected.lineTo(8, 0);
    // The curve's control point is the vertex itself, with its ends 2 away along either edge. That
    // is exactly half the 4-long edge, so nothing is capped.
    expected.quadTo(10, 0, 10, 2);
    expected.lineTo(10, 4);
    EXPECT_TRUE(samePath(small.path(), expected));
    // Corner 0 is sharp.
    const GlyphPolyline sharp{GlyphRole::line, false, {{0, 0}, {10, 0, 0}, {10, 4}}};
    EXPECT_TRUE(sharp.path().contains(QPointF(10, 0)) || sharp.path().elementAt(2).x == 10);
    // The path is 10 + 4 = 14 long and 0.5 × 10 / 14 × 2 is below 1, so the point is taken at
    // 10/14, right on the vertex.
    EXPECT_EQ(sharp.path().pointAtPercent(0.5 * 10 / 14 * 2 > 1 ? 1 : 10.0 / 14), QPointF(10, 0));
    // Two vertices: one straight segment.
    const GlyphPolyline two{GlyphRole::line, false, {{1, 2}, {5, 6, 3}}};
    // The last vertex asks for a corner of 3, which has no effect because no edge follows it.
    EXPECT_EQ(two.path().elementCount(), 2);
    EXPECT_EQ(two.path().currentPosition(), QPointF(5, 6));
}

TEST(GlyphShapes, LinkIsShortenedAtBothEnds)
{
    const GlyphLink link{GlyphRole::line, false, {12, 5.2}, {12, 17.6}};
    const QPainterPath path = link.path();
    // Each end is pulled in by 4.2 along the link, leaving 9.4 to 13.4.
    EXPECT_NEAR(path.elementAt(0).y, 5.2 + 4.2, 1e-9);
    EXPECT_NEAR(path.elementAt(1).y, 17.6 - 4.2, 1e-9);
}

TEST(GlyphPath, ParsesEyeDataAndRelativeCommands)
{
    const QPainterPath eye = pathOf(glyphs::eye().shapes.first());
    const QRectF bounds = eye.boundingRect();
    // Opposite edges that add up to 24 put the shape's centre at 12, whatever its size.
    EXPECT_NEAR(bounds.left() + bounds.right(), 24.0, 0.01) << bounds.left() << " " << bounds.right();
    EXPECT_NEAR(bounds.top() + bounds.bottom(), 24.0, 0.01);
    EXPECT_GT(bounds.width(), 18.0);
    EXPECT_TRUE(eye.contains(QPointF(12, 12)));
    const QPainterPath struck = pathOf(glyphs::eyeStruck().shapes.first());
    EXPECT_NEAR(struck.pointAtPercent(0).x(), 10.95, 1e-6);
    EXPECT_NEAR(struck.currentPosition().x(), 19.71, 1e-6);
    EXPECT_NEAR(struck.currentPosition().y(), 14.62, 1e-6);

    // An element count of 0 means it is not checked, as for the curve and arc cases.
    struct Case {
        QString data;
        QPointF end;
        int elements;
    };
    // In the third case the pen visits (1, 2), (4, 2), (4, 6), (0, 6) and (0, 0), and closing adds
    // a sixth element back at the start. In the last, a sign or a second decimal point ends a
    // number, giving -1, -2.5, 0.5, 0.5.
    const Case cases[] = {
        {"M1 2 L3 4", {3, 4}, 2},
        {"m1 2 3 4 5 6", {9, 12}, 3}, // implicit line-tos, relative
        {"M1,2h3v4H0V0z", {1, 2}, 6},
        {"M0 0 q1 1 2 0 t2 0", {4, 0}, 0},
        {"M0 0 c1 1 2 1 3 0 s2 -1 3 0", {6, 0}, 0},
        {"M0 0a5 5 0 014 4", {4, 4}, 0}, // packed flags
        {"M-1-2.5.5.5", {0.5, 0.5}, 2},
    };
    for (const Case &c : cases) {
        QString error;
        const QPainterPath p = parseSvgPathData(c.data, &error);
        EXPECT_TRUE(error.isEmpty()) << c.data.toStdString() << ": " << error.toStdString();
        EXPECT_NEAR(p.currentPosition().x(), c.end.x(), 1e-6) << c.data.toStdString();
        EXPECT_NEAR(p.currentPosition().y(), c.end.y(), 1e-6) << c.data.toStdString();
        if (c.elements > 0) {
            EXPECT_EQ(p.elementCount(), c.elements) << c.data.toStdString();
        }
    }
    QString error;
    // Data that breaks off keeps the segments read so far: the lone 3 adds nothing, so the path
    // ends at (2, 2) with an error set.
    const QPainterPath partial = parseSvgPathData("M1 1 L2 2 L3", &error);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(partial.currentPosition(), QPointF(2, 2));
    EXPECT_TRUE(parseSvgPathData("").isEmpty());
}

TEST(GlyphPath, ParsesOncePerObject)
{
    const GlyphPath a(GlyphRole::line, "M0 0 L5 5");
    const GlyphPath b(GlyphRole::line, "M0 0 L5 5");
    // Read after both objects exist and compared as a difference, since other tests also move the
    // counter. Ten calls add two parses: one per object, on first use, with equal data not shared
    // between objects.
    const int before = GlyphPath::parseCount();
    for (int i = 0; i < 5; ++i) {
        (void)a.path();
        (void)b.path();
    }
    EXPECT_EQ(GlyphPath::parseCount(), before + 2);
}

TEST(GlyphIconQml, SizeThemeAndMirroring)
{
    test::QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Item {
    GlyphIcon { objectName: "plain"; glyph: Glyphs.back }
    IconTheme {
        size: 20
        opacityFactor: 0.5
        GlyphIcon { objectName: "themed"; glyph: Glyphs.back; color: "#ff0000" }
    }
    TextDirectionScope {
        x: 100
        rightToLeft: true
        GlyphIcon { objectName: "rtl"; glyph: Glyphs.back }
        GlyphIcon { objectName: "info"; y: 40; glyph: Glyphs.information }
    }
}
)");
    // Stops here if the scene failed to load, as the lookups below are dereferenced without a
    // check.
    ASSERT_TRUE(scene.ok());
    auto *plain = qobject_cast<GlyphIcon *>(scene.find("plain"));
    auto *themed = qobject_cast<GlyphIcon *>(scene.find("themed"));
    EXPECT_EQ(plain->implicitWidth(), 24);
    EXPECT_EQ(themed->implicitWidth(), 20);
    // The icon's red is opaque, so the alpha left is the theme's factor of 0.5.
    EXPECT_NEAR(themed->paintColor().alphaF(), 0.5, 0.01);
    EXPECT_FALSE(plain->mirrored());
    EXPECT_TRUE(qobject_cast<GlyphIcon *>(scene.find("rtl"))->mirrored());
    // Same right-to-left scope as the chevron, but this glyph is not one that flips.
    EXPECT_FALSE(qobject_cast<GlyphIcon *>(scene.find("info"))->mirrored());

    // The chevron points left: mirrored, its tip moves to the right half.
    const QImage image = scene.grab();
    // The grabbed image is in device pixels while item positions are logical, so the lookup
    // multiplies by this ratio.
    const double dpr = image.devicePixelRatio();
    auto *rtl = qobject_cast<QQuickItem *>(scene.find("rtl"));
    const QPointF origin = rtl->mapToScene(QPointF(0, 0));
    // The window is cleared to white; the glyph is dark.
    const auto at = [&](double x, double y) {
        return qGray(image.pixel(int((origin.x() + x) * dpr), int((origin.y() + y) * dpr)));
    };
    // Mirroring takes x to 24 - x: the tip's ink moves from 8.75 to 15.25, and its old place must
    // be blank.
    EXPECT_LT(at(24 - 8.75, 12), 128);
    EXPECT_GT(at(8.75, 12), 240);
}
