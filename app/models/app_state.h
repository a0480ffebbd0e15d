#pragma once

#include "base/fixed_list.h"
#include "core/records/external_provider.h"
#include "enum/enum.h"
#include "enum/enum_table.h"
#include "models/group.h"
#include "models/traffic.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tovrin {

/// @brief One installed application. Nothing on the desktop lists them, so
/// the list that holds these stays empty.
struct Package {
    QString packageName;
    QString label;

    bool operator==(const Package &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
};

/// A view's width and height in logical pixels, compared exactly.
struct LogicalViewSize {
    double width = 0;
    double height = 0;

    bool operator==(const LogicalViewSize &) const = default;
};

/// Test URL to (proxy name to delay in milliseconds, none when unknown).
using DelayMap = QHash<QString, QHash<QString, std::optional<std::int64_t>>>;

/// @brief The start values of the runtime state, built once at start-up
/// after the settings are read.
struct AppState {
    bool init = false;
    PageLabel currentPageLabel = PageLabel::dashboard;
    QList<Package> packages;
    /// Raised by one to ask for a new sort.
    std::int64_t sortNum = 0;
    LogicalViewSize viewSize;
    double sideWidth = 0;
    /// Compares by content: a hash map keeps no order.
    DelayMap delayMap;
    QList<Group> groups;
    /// The caller passes the platform's appearance at start.
    Brightness systemBrightness = Brightness::light;
    /// None while not running.
    std::optional<std::int64_t> runTime;
    QList<ExternalProvider> providers;
    std::optional<QString> localIp;
    /// The operating system's major version.
    std::int64_t version = 0;
    /// Equal only to itself or to a list appended from the same history.
    FixedList<Traffic> traffics;
    Traffic totalTraffic;
    TunAuthorizationState authorizedTunEnable = TunAuthorizationState::none;
    CoreStatus coreStatus = CoreStatus::connecting;

    bool operator==(const AppState &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
};

} // namespace tovrin

template <> struct std::hash<tovrin::Package> {
    size_t operator()(const tovrin::Package &value) const noexcept { return value.hash(); }
};
template <> struct std::hash<tovrin::AppState> {
    size_t operator()(const tovrin::AppState &state) const noexcept { return state.hash(); }
};
