#pragma once

#include "core/records/proxies_data.h"
#include "enum/enum.h"
#include "models/delay_state.h"
#include "models/group.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

/// @brief Turning the core's proxies answer into display-ready groups, and
/// following a choice through nested groups to the proxy that carries it.

namespace tovrin {

// Stand-ins for the computed state records that the state layer defines;
// they carry the same fields and go once those records exist.
namespace standin {

/// Test URL -> (proxy name -> delay in milliseconds, or none).
using DelayMap = QHash<QString, QHash<QString, std::optional<std::int64_t>>>;
/// Group name -> the proxy the user chose in it.
using SelectedMap = QHash<QString, QString>;

/// A proxy choice while it is followed through nested groups.
struct SelectedProxyState {
    QString proxyName;
    bool group = false;
    std::optional<QString> testUrl;
    bool operator==(const SelectedProxyState &) const = default;
};

/// The input of the group building.
struct ComputeGroupsState {
    ProxiesData proxiesData;
    ProxiesSortType sortType = ProxiesSortType::none;
    DelayMap delayMap;
    SelectedMap selectedMap;
    QString defaultTestUrl;
    bool operator==(const ComputeGroupsState &) const = default;
};

} // namespace standin

/// Builds the groups off the UI thread: the state is copied in and the list
/// copied back.
QCoro::Task<GroupList> toGroupsTask(standin::ComputeGroupsState state);

/// Builds the groups on the calling thread: only entries whose type is one of
/// the five group type words, members resolved from the core's proxies (names
/// it lacks are left out), members ordered by the sort type. Fails when a
/// group entry is malformed.
[[nodiscard]] GroupList buildGroups(const standin::ComputeGroupsState &state);

/// The same groups in the same order, each with its members in display order.
[[nodiscard]] QList<Group> computeSort(const QString &defaultTestUrl, const standin::DelayMap &delayMap,
                                       const GroupList &groups, const standin::SelectedMap &selectedMap,
                                       ProxiesSortType sortType);

/// The delay sort key of one member: the delay of the proxy it resolves to,
/// under the test URL of the last group passed through (else `testUrl`).
[[nodiscard]] DelayState computeProxyDelayState(const standin::DelayMap &delayMap, const GroupList &groups,
                                                const QString &proxyName, const standin::SelectedMap &selectedMap,
                                                const QString &testUrl);

/// Follows `proxyName` through the groups' current selections.
[[nodiscard]] standin::SelectedProxyState computeRealSelectedProxyState(const QString &proxyName, const GroupList &groups,
                                                               const standin::SelectedMap &selectedMap);

/// Follows a state through nested group selections until a name that is not
/// a group, a group without a current member, or a group already passed
/// through (the core's groups may select each other in a cycle).
[[nodiscard]] standin::SelectedProxyState getRealSelectedProxyState(const standin::SelectedProxyState &state, const GroupList &groups,
                                                           const standin::SelectedMap &selectedMap);

} // namespace tovrin
