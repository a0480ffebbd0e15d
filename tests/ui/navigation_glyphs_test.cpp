/*
 * Paints glyphs into an in-memory image and looks at chosen points for ink or for its absence, so
 * that marks and gaps are checked without comparing whole pictures. Points are given in the
 * glyphs' own 24 × 24 grid; one helper paints, another turns a grid point into a pixel and reads
 * its alpha. The last test paints nothing and reads the star's vertices instead.
 */
#include "ui/icons/glyph_painter.h"
#include "ui/icons/glyphs.h"

#include <QImage>
#include <QPainter>
#include <QPointF>

#include <gtest/gtest.h>

#include <variant>

using namespace tovrin;

namespace {

// Four pixels to a grid unit: the point 10.2 lands in pixel 40.
constexpr int kDestinationGlyphSide = 96;

QImage paintDestinationGlyph(const Glyph &glyph, double fill)
{
    QImage image(kDestinationGlyphSide, kDestinationGlyphSide, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the gaps are expected to read exactly 0.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    GlyphPainter(&glyph, fill, Qt::black).paint(painter, QSizeF(kDestinationGlyphSide, kDestinationGlyphSide));
    painter.end();
    return image;
}

// The ink of the pixel under a point of the 24 × 24 grid.
int inkAt(const QImage &image, QPointF grid)
{
    const double scale = image.width() / 24.0;
    // The cast rounds down, so a coordinate must stay below 24: 24 itself would give pixel 96,
    // just outside the image.
    return qAlpha(image.pixel(int(grid.x() * scale), int(grid.y() * scale)));
}

struct DestinationGlyphCase {
    const char *name;
    const Glyph &glyph;
    double fill;
    QList<QPointF> painted;
    QList<QPointF> empty;
};

} // namespace

TEST(DestinationGlyphs, PaintTheirMarksAndLeaveTheirGaps)
{
    const DestinationGlyphCase cases[] = {
        {"shield: the keyhole's dot and stroke, nothing between them and the outline", glyphs::shieldKeyhole(), 0.0,
            {{12, 10.2}, {12, 11.8}, {12, 14.2}, {12, 3.0}, {4.4, 8}, {19.6, 8}, {12, 21}},
            {{7.6, 10.2}, {16.4, 10.2}, {9, 14}, {15, 14}, {12, 6}, {12, 17.5}}},
        {"shield, solid: the keyhole is cut out of the body", glyphs::shieldKeyhole(), 1.0,
            {{7, 8}, {17, 8}, {12, 18}, {12, 5.5}}, {{12, 10.2}, {12, 13.4}}},
        {"globe: the equator meets the meridian on both sides of the centre", glyphs::globe(), 0.0,
            {{12, 12}, {8.2, 12}, {15.8, 12}, {3.3, 12}, {20.7, 12}, {12, 3.3}, {12, 20.7}, {3.2, 12.4}},
            {{10, 8}, {14, 16}, {6, 8}, {18, 16}, {12, 7.5}, {12, 16.5}}},
        {"star: its five points", glyphs::star(), 0.0, {{12, 3.4}, {20.9, 9.9}, {17.5, 20.4}, {6.5, 20.4}, {3.1, 9.9}},
            {{12, 12.8}, {12, 19.5}, {6, 6}}},
        {"star, solid: its centre filled", glyphs::star(), 1.0,
            {{12, 12.8}, {12, 3.4}, {20.9, 9.9}, {17.5, 20.4}, {6.5, 20.4}, {3.1, 9.9}, {10, 11}, {14, 14}},
            {{12, 19.5}, {6, 6}, {18, 6}}},
        {"person: the head and the shoulders, with the neck's gap between them", glyphs::personCircle(), 0.0,
            {{12, 6.6}, {9.2, 9.4}, {14.8, 9.4}, {12, 15.6}, {6.3, 18.6}, {17.7, 18.6}, {12, 3.2}},
            {{12, 9.4}, {12, 13.9}, {12, 18.5}, {7.5, 13}, {16.5, 13}}},
    };
    for (const DestinationGlyphCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = paintDestinationGlyph(c.glyph, c.fill);
        for (const QPointF &point : c.painted) {
            // A mark must be more than half opaque, while a gap below allows no ink, not even the
            // soft edge of a nearby stroke.
            EXPECT_GT(inkAt(image, point), 128) << "at " << point.x() << ", " << point.y();
        }
        for (const QPointF &point : c.empty) {
            EXPECT_EQ(inkAt(image, point), 0) << "at " << point.x() << ", " << point.y();
        }
    }
}

TEST(DestinationGlyphs, TheStarsOuterPointsAreTheGivenOnes)
{
    const auto &outline = std::get<GlyphPolyline>(glyphs::star().shapes.first());
    ASSERT_TRUE(outline.closed);
    ASSERT_EQ(outline.vertices.size(), 10);
    const QPointF points[] = {{12, 3.2}, {21.13, 9.83}, {17.64, 20.57}, {6.36, 20.57}, {2.87, 9.83}};
    // Outer and inner points alternate, so the outer ones have the even indices: i = 3 compares
    // vertex 6 with (6.36, 20.57).
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(outline.vertices[2 * i].x, points[i].x(), 0.01);
        EXPECT_NEAR(outline.vertices[2 * i].y, points[i].y(), 0.01);
    }
}
