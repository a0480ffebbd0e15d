#pragma once

// The world map's projection and its data: country outlines in unit map
// coordinates of a Mercator projection cropped to latitudes 84 .. -58
// (x 0..1 from longitude -180 to 180, y 0..1 from the top to the bottom).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

namespace tovrin {

/// ln(tan(φ/2 + π/4)) of the latitude in degrees, clamped to -58 .. 84.
[[nodiscard]] double mercatorY(double latitude);
/// mercatorY(84) and mercatorY(-58): the cropped map's top and bottom.
[[nodiscard]] double yTop();
[[nodiscard]] double yBottom();
/// The cropped map's width to height: 2π / (yTop - yBottom).
[[nodiscard]] double worldAspect();
/// A longitude and latitude in degrees as a point in unit map coordinates.
[[nodiscard]] QPointF projectLonLat(double longitude, double latitude);

/// The asset could not be read: missing, not JSON, a value of the wrong type
/// or a ring of fewer than two numbers.
class WorldMapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// One country as the background parse hands it over: rings as packed
/// floats (x, y per point, in unit coordinates) and its marker point.
struct ParsedCountry {
    QString code;
    /// Each ring as long as its list of numbers; an odd last number stays 0
    /// and is never drawn.
    std::vector<std::vector<float>> rings;
    std::optional<QPointF> label;
};
using ParsedWorldMap = std::vector<ParsedCountry>;

/// Decodes the asset's JSON and projects every ring and marker point. Runs
/// off the UI thread: it touches nothing shared. Throws WorldMapError.
[[nodiscard]] ParsedWorldMap parseWorldMap(const QByteArray &json);

/// @brief The countries as paths in unit coordinates, in the asset's key
/// order, with their marker points.
class WorldMapData {
public:
    struct Country {
        QString code;
        /// All rings of the country in one path, filled even-odd so that a
        /// hole (Lesotho inside South Africa) stays open.
        QPainterPath path;
        /// The path's control point rectangle (its points' bounds).
        QRectF bounds;
    };

    /// Builds the paths (UI thread: painter paths are not shared across
    /// threads here) and adds the fixed marker points of the places too
    /// small for the asset to mark (Hong Kong, Macao, Singapore) where the
    /// asset has none.
    [[nodiscard]] static WorldMapData build(const ParsedWorldMap &parsed);

    [[nodiscard]] const std::vector<Country> &paths() const { return paths_; }
    /// The marker point of a code; none for no code or one the data lacks.
    [[nodiscard]] std::optional<QPointF> labelOf(const QString &code) const;
    [[nodiscard]] const QList<QString> &labelCodes() const { return labelOrder_; }

private:
    std::vector<Country> paths_;
    QHash<QString, QPointF> labels_;
    QList<QString> labelOrder_;
};

} // namespace tovrin
