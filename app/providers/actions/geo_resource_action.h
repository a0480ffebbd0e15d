#pragma once

#include "core/core_event_manager.h"
#include "enum/enum.h"
#include "providers/actions/action_state.h"
#include "state/provider_container.h"

#include <QMap>
#include <QString>

#include <optional>

namespace tovrin {

/// @brief Shows each geo-data update the core reports as an updating key
/// (core scope) while it runs.
class GeoResourceAction : public Notifier<ActionState> {
public:
    /// Forgets every running update when the core leaves the connected
    /// status (the keys themselves go with the core scope).
    ActionState build() override;

    /// One "geoUpdate" event. The type is read lower-cased ("mmdb", "asn",
    /// "geoip"/"geo-ip", "geosite"/"geo-site"); any other throws
    /// ArgumentError "Invalid geo resource". Updating true starts the
    /// resource's key unless it runs already; false stops it.
    void handleCoreUpdate(const QString &type, bool updating, bool skipped, const std::optional<QString> &error);

    /// The token of each resource whose update runs.
    [[nodiscard]] const QMap<GeoResource, int> &tokens() const { return tokens_; }

private:
    void startUpdating(GeoResource resource);
    void stopUpdating(GeoResource resource);

    QMap<GeoResource, int> tokens_;
};

/// Kept for the whole run.
extern const NotifierProvider<GeoResourceAction> geoResourceActionProvider;

/// @brief Hands the core's "geoUpdate" events to the application's geo-data
/// action, for as long as it lives. The dispatcher logs what the action
/// refuses (an unknown type).
class GeoUpdateListener final : public CoreEventListener {
public:
    /// Registers with `events` until destroyed; the container must outlive it.
    explicit GeoUpdateListener(ProviderContainer &container, CoreEventManager &events = coreEventManager());
    ~GeoUpdateListener() override;
    GeoUpdateListener(const GeoUpdateListener &) = delete;
    GeoUpdateListener &operator=(const GeoUpdateListener &) = delete;

    void onGeoUpdate(const QString &type, bool updating, bool skipped, const std::optional<QString> &error) override;

private:
    ProviderContainer &container_;
    CoreEventManager &events_;
};

} // namespace tovrin
