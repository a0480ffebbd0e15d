#pragma once

#include "core/records/proxies_data.h"
#include "enum/enum.h"

#include <QHash>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tovrin {

/// @brief The input of the group-building task; plain data, copied into it.
struct ComputeGroupsState {
    ProxiesData proxiesData;
    ProxiesSortType sortType = ProxiesSortType::none;
    /// Test URL to (proxy name to delay in milliseconds, none when unknown).
    /// Both maps compare by content: a hash map keeps no order.
    QHash<QString, QHash<QString, std::optional<std::int64_t>>> delayMap;
    /// Group name to the selected proxy's name.
    QHash<QString, QString> selectedMap;
    /// The test URL of groups without their own.
    QString defaultTestUrl;

    bool operator==(const ComputeGroupsState &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
};

} // namespace tovrin

template <> struct std::hash<tovrin::ComputeGroupsState> {
    size_t operator()(const tovrin::ComputeGroupsState &state) const noexcept { return state.hash(); }
};
