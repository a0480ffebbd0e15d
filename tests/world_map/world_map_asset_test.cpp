/*
 * Checks the map asset held in the resources, first as raw JSON for its size and keys, then as
 * parsed countries for their labels and outlines. Each test reads the file afresh, so neither
 * depends on the other.
 */
#include "base/json.h"
#include "tovrin/views/world_map/world_map_data.h"
#include "tovrin/views/world_map/world_map_provider.h"

#include <QFile>
#include <QPolygonF>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

QByteArray committedAsset()
{
    // A failed open is only recorded, since a fatal assertion cannot leave a function that returns
    // a value; the read then yields no bytes.
    QFile file(QString::fromLatin1(worldMapAsset));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "the asset is not in the resources";
    return file.readAll();
}

TEST(WorldMapAsset, IsSmallAndKeyedBySortedCodes)
{
    const QByteArray bytes = committedAsset();
    EXPECT_LT(bytes.size(), 400 * 1024);
    const Json root = parseJson(bytes);
    ASSERT_TRUE(root.is_object());
    const QRegularExpression code(QStringLiteral("^[A-Z]{2}$"));
    std::string previous;
    for (const auto &[key, value] : root.items()) {
        const QString name = QString::fromStdString(key);
        EXPECT_TRUE(code.match(name).hasMatch() || name.startsWith(u'_')) << key;
        // Strictly less, so equal neighbours fail too; the empty starting value lets the first key
        // pass.
        EXPECT_LT(previous, key) << "keys are sorted";
        previous = key;
    }
    // Kosovo as the lookups report it; no Antarctica.
    EXPECT_TRUE(root.contains("XK"));
    EXPECT_FALSE(root.contains("AQ"));
}

TEST(WorldMapAsset, HasEveryCountryOfTheNodeNamesAndMarksEachInsideItself)
{
    const ParsedWorldMap countries = parseWorldMap(committedAsset());
    QStringList codes;
    for (const ParsedCountry &country : countries) {
        codes.append(country.code);
        // Fatal, because the label is dereferenced below.
        ASSERT_TRUE(country.label.has_value()) << country.code.toStdString();
        bool inside = false;
        for (const std::vector<float> &ring : country.rings) {
            QPolygonF polygon;
            // A ring is a flat run of x, y pairs; the bound leaves out an unpaired last number.
            for (std::size_t i = 0; i + 1 < ring.size(); i += 2) {
                polygon.append({ring[i], ring[i + 1]});
            }
            // Each ring is tested alone, so a country of several islands passes when any one of
            // them holds the label.
            inside = inside || polygon.containsPoint(*country.label, Qt::OddEvenFill);
        }
        EXPECT_TRUE(inside) << country.code.toStdString();
    }
    // The countries that node names are read as.
    for (const char *code : {"HK", "TW", "JP", "SG", "US", "KR", "GB", "DE", "FR", "NL", "CA", "AU", "RU", "IN", "TR",
             "MY", "TH", "VN", "PH", "AR", "BR"}) {
        EXPECT_TRUE(codes.contains(QString::fromLatin1(code))) << code;
    }
}

} // namespace
} // namespace tovrin
