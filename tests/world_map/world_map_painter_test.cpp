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
    const QPointF origin = map.viewport.toBox(box, {0, 0});
    const QPointF scale = map.viewport.toBox(box, {1, 1}) - origin;
    painter.translate(origin);
    painter.scale(scale.x(), scale.y());
    QPen border(map.borderColor, 1.0);
    border.setCosmetic(true);
    for (const WorldMapData::Country &country : map.data->paths()) {
        painter.fillPath(country.path, country.code == map.highlightCode ? map.highlightColor : map.landColor);
        painter.strokePath(country.path, border);
    }
    return image;
}

int channelDifference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

TEST(WorldMapPainter, FramesMatchTheAntialiasedDrawingWithinTheBorderLine)
{
    const auto data = committedMap();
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
        if (const auto label = data->labelOf(map.highlightCode)) {
            map.viewport = {*label, MapViewport::countryZoom};
        }
        QImage frame = canvas(c.sea);
        {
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
        const double pixels = double(frame.width()) * frame.height();
        EXPECT_LT(double(total) / pixels, 0.05) << c.name;
        EXPECT_LT(double(strays) / pixels, 0.0002) << c.name << ": " << strays << " pixels";
    }
}

} // namespace
} // namespace tovrin
