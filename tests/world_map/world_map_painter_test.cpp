/*
 * Renders the map into images and compares them with reference drawings made here from the same
 * data, viewport and colours. One reference antialiases everything, and the painter may differ
 * from it within small limits; the other repeats the painter's own steps for every country, and
 * must match bit for bit. That second one shows that skipping countries outside the box has no
 * visible effect. Both take their transform from the viewport, so they check how the map is
 * painted and not where the viewport puts it.
 */
#include "tovrin/views/world_map/world_map_data.h"
#include "tovrin/views/world_map/world_map_painter.h"
#include "tovrin/views/world_map/world_map_provider.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace tovrin {
namespace {

std::shared_ptr<const WorldMapData> committedMap()
{
    QFile file(QString::fromLatin1(worldMapAsset));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "the asset is not in the resources";
    // Parsed and built directly, without a provider, so there is no load to wait for.
    return std::make_shared<const WorldMapData>(WorldMapData::build(parseWorldMap(file.readAll())));
}

QImage canvas(QColor sea)
{
    QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
    image.fill(sea);
    return image;
}

// Every country filled and bordered with antialiasing throughout: the
// plain drawing the painter's frames are held against.
QImage antialiasedEverywhere(const WorldMapPainter &map, QColor sea)
{
    QImage image = canvas(sea);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QSizeF box(image.size());
    // The viewport only shifts and scales, so the images of two opposite corners give the whole
    // transform. In a 1280 by 800 box the default view scales x by 1280 and y by 1280 / 1.4967588,
    // about 855.
    const QPointF origin = map.viewport.toBox(box, {0, 0});
    const QPointF scale = map.viewport.toBox(box, {1, 1}) - origin;
    painter.translate(origin);
    painter.scale(scale.x(), scale.y());
    QPen border(map.borderColor, 1.0);
    // A cosmetic pen keeps its width in device pixels under the painter's scale. Otherwise a width
    // of 1.0 would be one map unit, as wide as the whole world.
    border.setCosmetic(true);
    for (const WorldMapData::Country &country : map.data->paths()) {
        painter.fillPath(country.path, country.code == map.highlightCode ? map.highlightColor : map.landColor);
        painter.strokePath(country.path, border);
    }
    return image;
}

// The painter's own drawing (an aliased fill under an antialiased cosmetic
// border), of every country, none left out: what a frame must equal pixel
// for pixel.
QImage everyCountryDrawn(const WorldMapPainter &map, QColor sea, QSizeF box, double devicePixelRatio)
{
    QImage image((box * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(sea);
    QPainter painter(&image);
    painter.scale(devicePixelRatio, devicePixelRatio);
    const QPointF origin = map.viewport.toBox(box, {0, 0});
    const QPointF scale = map.viewport.toBox(box, {1, 1}) - origin;
    painter.translate(origin);
    painter.scale(scale.x(), scale.y());
    // A cosmetic pen ignores the density scale as well, so the density goes into its width: at 2
    // the border is two device pixels, still one box unit.
    QPen border(map.borderColor, devicePixelRatio);
    border.setCosmetic(true);
    painter.setPen(Qt::NoPen);
    for (const WorldMapData::Country &country : map.data->paths()) {
        // Switched off again for each country, since the border of the one before left
        // antialiasing on.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillPath(country.path, country.code == map.highlightCode ? map.highlightColor : map.landColor);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.strokePath(country.path, border);
    }
    return image;
}

int channelDifference(QRgb a, QRgb b)
{
    // The largest gap among red, green and blue, with alpha ignored: channels differing by 2, 0
    // and 5 give 5.
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

TEST(WorldMapPainter, FramesMatchTheAntialiasedDrawingWithinTheBorderLine)
{
    const auto data = committedMap();
    // Translucent, with alpha 0x38 (56 of 255); fromRgba keeps that alpha, where the plain QRgb
    // constructor would make the colour opaque. The highlight replaces the land fill, so it blends
    // with the sea.
    const QColor highlight = QColor::fromRgba(0x383B6ED8);
    const struct {
        const char *name;
        const char *code;
        QColor sea;
        QColor land;
        QColor border;
    } cases[] = {
        {"light, default view", "", QColor(0xFFD0D0D0), QColor(0xFFE3E3E3), QColor(0xFFF4F4F4)},
        {"dark, Japan", "JP", QColor(0xFF161618), QColor(0xFF2C2C2E), QColor(0xFF3A3A3C)},
        {"light, the States", "US", QColor(0xFFD0D0D0), QColor(0xFFE3E3E3), QColor(0xFFF4F4F4)},
    };
    for (const auto &c : cases) {
        WorldMapPainter map{data, MapViewport::defaultView(), QString::fromLatin1(c.code), c.land, c.border, highlight};
        // An empty code has no label, so that case keeps the default view.
        if (const auto label = data->labelOf(map.highlightCode)) {
            map.viewport = {*label, MapViewport::countryZoom};
        }
        QImage frame = canvas(c.sea);
        {
            // The inner scope ends the painter before the frame's pixels are read.
            QPainter painter(&frame);
            painter.setRenderHint(QPainter::Antialiasing, true);
            map.paint(painter, QSizeF(frame.size()));
        }
        const QImage expected = antialiasedEverywhere(map, c.sea);
        // The land to sea contrast is 19 to 22 levels: a pixel that strays
        // by more than a third of it is one the border did not cover.
        long strays = 0;
        long total = 0;
        for (int y = 0; y < frame.height(); ++y) {
            const auto *shown = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
            const auto *wanted = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
            for (int x = 0; x < frame.width(); ++x) {
                const int difference = channelDifference(shown[x], wanted[x]);
                total += difference;
                strays += difference > 7 ? 1 : 0;
            }
        }
        // For 1,024,000 pixels the limits allow a summed difference below 51,200 and at most 204
        // strays. The first catches a faint shift over the whole frame, the second a few badly
        // wrong pixels.
        const double pixels = double(frame.width()) * frame.height();
        EXPECT_LT(double(total) / pixels, 0.05) << c.name;
        EXPECT_LT(double(strays) / pixels, 0.0002) << c.name << ": " << strays << " pixels";
    }
}

// A frame leaves out the countries wholly outside its box, which must not
// change one pixel: zoomed in (most countries outside), at the map's edges,
// and at twice the pixel density.
TEST(WorldMapPainter, CountriesOutsideTheBoxAreLeftOutWithoutChangingAPixel)
{
    const auto data = committedMap();
    const QColor sea(0xFFD0D0D0);
    const struct {
        const char *name;
        const char *code;
        MapViewport viewport;
        QSizeF box;
        double devicePixelRatio;
    } cases[] = {
        {"default view", "", MapViewport::defaultView(), {1280, 800}, 1},
        {"Japan", "JP", {{0.87, 0.42}, MapViewport::countryZoom}, {1280, 800}, 1},
        {"the States, narrow", "US", {{0.22, 0.45}, MapViewport::countryZoom}, {420, 800}, 1},
        {"the left edge", "", {{0.02, 0.5}, 4.0}, {640, 480}, 1},
        {"the bottom right corner", "", {{0.97, 0.95}, 6.0}, {640, 480}, 1},
        {"Japan at twice the density", "JP", {{0.87, 0.42}, MapViewport::countryZoom}, {440, 600}, 2},
    };
    for (const auto &c : cases) {
        WorldMapPainter map{data, c.viewport, QString::fromLatin1(c.code), QColor(0xFFE3E3E3), QColor(0xFFF4F4F4),
            QColor::fromRgba(0x383B6ED8)};
        QImage frame((c.box * c.devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
        frame.fill(sea);
        {
            QPainter painter(&frame);
            painter.setRenderHint(QPainter::Antialiasing, true);
            // paint() works in box units, so the density is applied to the painter here and also
            // passed on: a 440 by 600 box at 2 fills an 880 by 1200 image.
            painter.scale(c.devicePixelRatio, c.devicePixelRatio);
            map.paint(painter, c.box, c.devicePixelRatio);
        }
        EXPECT_TRUE(frame == everyCountryDrawn(map, sea, c.box, c.devicePixelRatio)) << c.name;
    }
}

// A country just outside the box still reaches it: a square whose edge lies
// 0.4 box units beyond one side, where its border's antialiasing tints the
// box's outermost pixels. It must be drawn.
TEST(WorldMapPainter, ACountryJustOutsideTheBoxIsStillDrawn)
{
    ParsedCountry square;
    square.code = QStringLiteral("SQ");
    // Parsed rings hold unit map points, not degrees, so these corners can be set directly against
    // the viewport centres below.
    square.rings = {{0.45F, 0.45F, 0.5F, 0.45F, 0.5F, 0.55F, 0.45F, 0.55F}};
    const auto data = std::make_shared<const WorldMapData>(WorldMapData::build({square}));
    const QColor sea(0xFFD0D0D0);
    const QSizeF box(200, 200);
    const double s = MapViewport::defaultView().scaleIn(box);
    const double a = worldAspect();
    // Half the box plus the gap. Here s is 200 * 1.4967588, about 299.4; for "left" the centre
    // lies 100.4 / s right of the square's right edge, which lands at 100 - 100.4 = -0.4.
    // Vertically a map unit is s / a = 200 box units, hence the factor a.
    const double beyond = box.width() / 2 + 0.4;
    const struct {
        const char *side;
        QPointF center;
    } cases[] = {
        {"left", {0.5 + beyond / s, 0.5}},
        {"right", {0.45 - beyond / s, 0.5}},
        {"top", {0.475, 0.55 + beyond * a / s}},
        {"bottom", {0.475, 0.45 - beyond * a / s}},
    };
    QImage seaOnly(box.toSize(), QImage::Format_ARGB32_Premultiplied);
    seaOnly.fill(sea);
    for (const auto &c : cases) {
        const WorldMapPainter map{
            data, {c.center, 1.0}, QString(), QColor(0xFFE3E3E3), QColor(0xFFF4F4F4), QColor::fromRgba(0x383B6ED8)};
        // Painting detaches this copy, so seaOnly stays plain for the next case.
        QImage frame = seaOnly;
        {
            QPainter painter(&frame);
            painter.setRenderHint(QPainter::Antialiasing, true);
            map.paint(painter, box);
        }
        const QImage expected = everyCountryDrawn(map, sea, box, 1.0);
        // Guards the comparison below: if the square left no tint, a painter that skipped it would
        // match as well.
        EXPECT_FALSE(expected == seaOnly) << c.side << ": the square does not reach the box";
        EXPECT_TRUE(frame == expected) << c.side;
    }
}

} // namespace
} // namespace tovrin
