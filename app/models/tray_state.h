#pragma once

#include "enum/enum.h"
#include "models/group.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace tovrin {

/// @brief What the tray menu shows.
struct TrayState {
    Mode mode = Mode::rule;
    /// The mixed port of the app-wide patch.
    std::int64_t port = 0;
    bool autoLaunch = false;
    bool systemProxy = false;
    bool tunEnable = false;
    /// True while the proxy runs.
    bool isStart = false;
    /// Running but paused on an excluded Wi-Fi network; false when not running.
    bool suspended = false;
    /// The groups of the current GroupsState.
    QList<Group> groups;
    /// Group name to the selected proxy's name.
    QHash<QString, QString> selectedMap;
    bool showTrayTitle = false;
    bool safeMode = false;

    bool operator==(const TrayState &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
};

} // namespace tovrin

template <> struct std::hash<tovrin::TrayState> {
    size_t operator()(const tovrin::TrayState &state) const noexcept { return state.hash(); }
};
