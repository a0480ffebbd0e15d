#pragma once

#include "tovrin/views/world_map/world_map_data.h"

#include <QObject>
#include <QString>

#include <memory>

namespace tovrin {

/// @brief Loads a world map asset once and keeps it for the run: the JSON
/// is decoded and projected in a one-shot background task, the paths are
/// built back on the UI thread.
///
/// Any failure leaves the map empty (the view shows only the sea) and logs
/// one line; it is not retried, since the asset is part of the program.
class WorldMapProvider : public QObject {
    Q_OBJECT

public:
    enum class Status { idle, loading, ready, failed };

    /// The provider of this asset path (a resource path or a file), made on
    /// first use and kept for the run.
    [[nodiscard]] static WorldMapProvider &of(const QString &path);

    /// Starts loading when nothing has been started yet; later calls do
    /// nothing.
    void load();
    [[nodiscard]] Status status() const { return status_; }
    /// The data once ready, else null.
    [[nodiscard]] std::shared_ptr<const WorldMapData> data() const { return data_; }

signals:
    /// Fires once, when the load ends (ready or failed).
    void settled();

private:
    explicit WorldMapProvider(QString path);
    void finish(const ParsedWorldMap *parsed, const QString &error);

    QString path_;
    Status status_ = Status::idle;
    std::shared_ptr<const WorldMapData> data_;
};

/// The asset in the application's resources.
inline constexpr const char *worldMapAsset = ":/tovrin/assets/data/tovrin_world.json";

/// The provider of the application's own world map.
[[nodiscard]] WorldMapProvider &worldMapProvider();

} // namespace tovrin
