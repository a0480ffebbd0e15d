#pragma once

#include "core/records/proxies_data.h"
#include "enum/enum.h"
#include "models/compute_groups_state.h"
#include "models/delay_state.h"
#include "models/group.h"
#include "models/selected_proxy_state.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

/// @brief Turning the core's proxies answer into display-ready groups, and
/// following a choice through nested groups to the proxy that carries it.

namespace tovrin {

/// Test URL -> (proxy name -> delay in milliseconds, or none).
using GroupDelayMap = decltype(ComputeGroupsState::delayMap);
/// Group name -> the proxy the user chose in it.
using GroupSelectedMap = decltype(ComputeGroupsState::selectedMap);

/// Builds the groups off the UI thread: the state is copied in and the list
/// copied back.
QCoro::Task<GroupList> toGroupsTask(ComputeGroupsState state);

/// Builds the groups on the calling thread: only entries whose type is one of
/// the five group type words, members resolved from the core's proxies (names
/// it lacks are left out), members ordered by the sort type. Fails when a
/// group entry is malformed.
[[nodiscard]] GroupList buildGroups(const ComputeGroupsState &state);

/// The same groups in the same order, each with its members in display order.
[[nodiscard]] QList<Group> computeSort(const QString &defaultTestUrl, const GroupDelayMap &delayMap,
    const GroupList &groups, const GroupSelectedMap &selectedMap, ProxiesSortType sortType);

/// The delay sort key of one member: the delay of the proxy it resolves to,
/// under the test URL of the last group passed through (else `testUrl`).
[[nodiscard]] DelayState computeProxyDelayState(const GroupDelayMap &delayMap, const GroupList &groups,
    const QString &proxyName, const GroupSelectedMap &selectedMap, const QString &testUrl);

/// Follows `proxyName` through the groups' current selections.
[[nodiscard]] SelectedProxyState computeRealSelectedProxyState(
    const QString &proxyName, const GroupList &groups, const GroupSelectedMap &selectedMap);

/// Follows a state through nested group selections until a name that is not
/// a group, a group without a current member, or a group already passed
/// through (the core's groups may select each other in a cycle).
[[nodiscard]] SelectedProxyState getRealSelectedProxyState(
    const SelectedProxyState &state, const GroupList &groups, const GroupSelectedMap &selectedMap);

} // namespace tovrin
