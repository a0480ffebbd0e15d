#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace tovrin {

/// @brief The route conditions under which one answer was taken.
struct RouteStamp {
    std::int64_t coreEpoch = 0;
    std::int64_t picksVersion = 0;
    std::int64_t hostEpoch = 0;
    bool proxied = false;
    /// The proxy actually used first, the outermost group last.
    QStringList chains;

    bool operator==(const RouteStamp &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
};

/// @brief The application's picture of the core's route: what the core
/// reported last, plus the host-side facts that also move the route.
struct RouteState {
    std::int64_t coreEpoch = 0;
    std::int64_t picksVersion = 0;
    /// Group name to the member it picks now. A map, so equality ignores
    /// the order the core listed them in.
    QMap<QString, QString> picks;
    /// Counts network changes and re-synchronisations.
    std::int64_t hostEpoch = 0;
    /// The proxy runs and is not suspended.
    bool proxied = false;
    /// The picks came from the core and the core has not been lost since.
    bool synced = false;
    /// A route subscription is held, so the core pushes changes.
    bool live = false;
    std::int64_t resumes = 0;

    bool operator==(const RouteState &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;

    /// Whether an answer taken under `stamp` still holds. Along a chain only
    /// the picks of the chain's own groups count, so an answer survives
    /// selection changes elsewhere.
    [[nodiscard]] bool isFresh(const RouteStamp &stamp) const;
};

} // namespace tovrin
