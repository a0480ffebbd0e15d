#pragma once

#include "enum/enum.h"
#include "models/group.h"
#include "models/groups_state.h"
#include "models/selected_proxy_state.h"
#include "state/provider_container.h"

#include <QHash>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

/// @brief What screens, the tray and the actions see of proxy groups,
/// selections and delays, derived from the groups the core reported, the
/// current profile's selections and the measured delays.
///
/// Each provider watches the smallest piece it needs: a new delay or
/// selection rebuilds only the dependents of that one entry.

namespace tovrin {

/// Group name to the proxy the user chose in it.
using SelectedMap = QHash<QString, QString>;

/// The groups with their name index, rebuilt when the groups change.
extern const Provider<GroupList> indexedGroupsProvider;

/// The current profile's selections; empty without a current profile.
extern const Provider<SelectedMap> selectedMapProvider;

/// The stored selection of a group, or none.
extern const ProviderFamily<QString, std::optional<QString>> proxyNameProvider;

/// The proxy the group really has selected: none when no group has that
/// name, else the group's current selected name given the stored one (may
/// be empty).
extern const ProviderFamily<QString, std::optional<QString>> selectedProxyNameProvider;

/// The name followed through the groups' selections to what really carries
/// the traffic, with the test URL of the last group passed.
extern const ProviderFamily<QString, SelectedProxyState> realSelectedProxyStateProvider;

/// The URL trimmed when not blank, else the settings' test URL (trimmed).
extern const ProviderFamily<std::optional<QString>, QString> realTestUrlProvider;

/// The argument of `delayProvider`.
struct DelayProviderKey {
    QString proxyName;
    std::optional<QString> testUrl;

    bool operator==(const DelayProviderKey &) const = default;
    [[nodiscard]] std::size_t hash() const;
    /// "(proxyName: <name>, testUrl: <url or null>)".
    [[nodiscard]] QString toString() const;
};

/// @brief The delay a `delayProvider` member holds.
///
/// Its build follows the selections to the one entry of the delay map it
/// shows and looks that entry up. A new delay of the entry is handed over
/// directly by the delay map's index, so a batch of delays reaches only the
/// members whose entry changed instead of making every member look again.
class ProxyDelay : public Notifier<std::optional<std::int64_t>> {
public:
    explicit ProxyDelay(DelayProviderKey key)
        : key_(std::move(key))
    {
    }
    std::optional<std::int64_t> build() override;
    /// The index hands over the entry's new delay.
    void publish(std::optional<std::int64_t> delay) { setState(delay); }

private:
    DelayProviderKey key_;
};

/// The delay of what the proxy (or group) really uses, under the test URL of
/// the last group passed or else the given one; none when unknown.
extern const NotifierProviderFamily<DelayProviderKey, ProxyDelay> delayProvider;

/// The groups the outbound mode shows (rule: those not hidden, global: all,
/// direct: none), with every selection cleared so that a new selection
/// leaves it equal.
extern const Provider<GroupsState> currentGroupsStateProvider;

/// What asks for the groups to be refreshed.
struct NeedUpdateGroupsState {
    /// The proxies page is the current page.
    bool isProxies = false;
    /// Raised after every delay-test run.
    std::int64_t sortNum = 0;
    ProxiesSortType sortType = ProxiesSortType::none;

    bool operator==(const NeedUpdateGroupsState &) const = default;
};

extern const Provider<NeedUpdateGroupsState> needUpdateGroupsProvider;

} // namespace tovrin
