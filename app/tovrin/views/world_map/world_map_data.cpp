/*
 * Turns the map's JSON into drawable paths in two steps. parseWorldMap decodes the text and
 * projects it into packed floats, then WorldMapData::build makes one painter path per country and
 * gathers the marker points. Asset points and the fixed labels both go through projectLonLat, so
 * outlines and markers share one coordinate system. A value of the wrong type met on the way ends
 * the whole parse with a WorldMapError.
 */
#include "tovrin/views/world_map/world_map_data.h"

#include "base/json.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tovrin {

namespace {

// The crop limits set the scale of every unit y and of worldAspect(), so a change here moves all
// projected points.
constexpr double latitudeTop = 84.0;
constexpr double latitudeBottom = -58.0;

struct FixedLabel {
    const char *code;
    double longitude;
    double latitude;
};
constexpr FixedLabel fixedLabels[] = {
    {"HK", 114.17, 22.32},
    {"MO", 113.54, 22.19},
    {"SG", 103.82, 1.35},
};

double numberAt(const Json &value, const std::string &where)
{
    if (!value.is_number()) {
        throw WorldMapError(where + ": not a number");
    }
    return value.get<double>();
}

} // namespace

double mercatorY(double latitude)
{
    // The clamp keeps the tangent finite near the poles. A latitude of 89 gives the same y as 84,
    // so points beyond the crop flatten onto its edge.
    const double phi = std::clamp(latitude, latitudeBottom, latitudeTop) * std::numbers::pi / 180.0;
    return std::log(std::tan(phi / 2.0 + std::numbers::pi / 4.0));
}

double yTop()
{
    // Initialised once even if threads meet here: the parse projects on a worker while build()
    // projects the fixed labels on the UI thread.
    static const double value = mercatorY(latitudeTop);
    return value;
}

double yBottom()
{
    static const double value = mercatorY(latitudeBottom);
    return value;
}

double worldAspect()
{
    // 360 degrees of longitude are 2π in the units of mercatorY. With yTop about 2.949 and yBottom
    // about -1.249 the ratio is about 1.5.
    static const double value = 2.0 * std::numbers::pi / (yTop() - yBottom());
    return value;
}

QPointF projectLonLat(double longitude, double latitude)
{
    // y counts downwards from the top edge: longitude 0, latitude 0 gives x 0.5 and y 2.949 /
    // 4.198, about 0.70. Longitude is not clamped.
    return {(longitude + 180.0) / 360.0, (yTop() - mercatorY(latitude)) / (yTop() - yBottom())};
}

ParsedWorldMap parseWorldMap(const QByteArray &json)
{
    Json root;
    try {
        root = parseJson(json);
    } catch (const Json::exception &error) {
        // Rethrown as WorldMapError so that callers meet one error type for bad input.
        throw WorldMapError(std::string("not JSON: ") + error.what());
    }
    if (!root.is_object()) {
        throw WorldMapError("not a JSON object");
    }
    ParsedWorldMap countries;
    countries.reserve(root.size());
    for (const auto &[key, value] : root.items()) {
        if (!value.is_object()) {
            throw WorldMapError(key + ": not an object");
        }
        ParsedCountry country;
        country.code = QString::fromStdString(key);
        const auto rings = value.find("r");
        if (rings == value.end() || !rings->is_array()) {
            throw WorldMapError(key + ": \"r\" is not a list");
        }
        country.rings.reserve(rings->size());
        for (const Json &ring : *rings) {
            if (!ring.is_array() || ring.size() < 2) {
                throw WorldMapError(key + ": a ring is not a list of at least two numbers");
            }
            std::vector<float> points(ring.size(), 0.0F);
            // Stops before an unpaired last number: five numbers give two points, and build()
            // likewise halves the size to two.
            for (std::size_t i = 0; i + 1 < ring.size(); i += 2) {
                const QPointF p = projectLonLat(numberAt(ring[i], key), numberAt(ring[i + 1], key));
                points[i] = static_cast<float>(p.x());
                points[i + 1] = static_cast<float>(p.y());
            }
            country.rings.push_back(std::move(points));
        }
        const auto label = value.find("l");
        // A missing marker point is allowed and leaves the label empty; one of the wrong form
        // fails the parse.
        if (label != value.end()) {
            if (!label->is_array() || label->size() != 2) {
                throw WorldMapError(key + ": \"l\" is not a pair of numbers");
            }
            country.label = projectLonLat(numberAt((*label)[0], key), numberAt((*label)[1], key));
        }
        countries.push_back(std::move(country));
    }
    return countries;
}

WorldMapData WorldMapData::build(const ParsedWorldMap &parsed)
{
    WorldMapData data;
    data.paths_.reserve(parsed.size());
    for (const ParsedCountry &country : parsed) {
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        // One element per point and one more where a ring closes: reserved
        // up front, the path holds no spare room for the run.
        qsizetype elements = 0;
        for (const std::vector<float> &ring : country.rings) {
            // A ring of eight numbers is four points, so five elements are counted.
            elements += qsizetype(ring.size() / 2) + 1;
        }
        path.reserve(int(elements));
        for (const std::vector<float> &ring : country.rings) {
            const std::size_t pairs = ring.size() / 2;
            // Relies on each ring holding at least two numbers, which parseWorldMap enforces.
            path.moveTo(ring[0], ring[1]);
            for (std::size_t i = 1; i < pairs; ++i) {
                path.lineTo(ring[2 * i], ring[2 * i + 1]);
            }
            path.closeSubpath();
        }
        // Straight lines only, so this is the exact extent. It has to be taken before the path is
        // moved away below.
        const QRectF bounds = path.controlPointRect();
        data.paths_.push_back({country.code, std::move(path), bounds});
        // The first marker of a code wins, which keeps labelOrder_ free of duplicates and in step
        // with labels_.
        if (country.label && !data.labels_.contains(country.code)) {
            data.labels_.insert(country.code, *country.label);
            data.labelOrder_.append(country.code);
        }
    }
    // Runs after the countries so that a marker from the asset takes precedence over the fixed
    // one.
    for (const FixedLabel &fixed : fixedLabels) {
        const QString code = QString::fromLatin1(fixed.code);
        if (!data.labels_.contains(code)) {
            data.labels_.insert(code, projectLonLat(fixed.longitude, fixed.latitude));
            data.labelOrder_.append(code);
        }
    }
    return data;
}

std::optional<QPointF> WorldMapData::labelOf(const QString &code) const
{
    if (code.isEmpty()) {
        return std::nullopt;
    }
    const auto found = labels_.constFind(code);
    if (found == labels_.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

} // namespace tovrin
