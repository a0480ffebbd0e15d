#pragma once

#include "enum/enum.h"
#include "models/clash_provider.h"
#include "providers/actions/action_alive.h"
#include "providers/actions/action_state.h"
#include "providers/actions/ports.h"
#include "state/provider_container.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace tovrin {

/// @brief Makes the user's rule providers usable by the core: downloads a
/// remote rule set, has the core compile it, stores what the core found out
/// about it, and re-applies the current custom profile when a changed
/// provider is referenced by it.
///
/// The files of a provider are named by the MD5 of its id and URL inside the
/// rule-provider folder, so whatever is cleared never leaves that folder.
class ClashProvidersAction : public Notifier<ActionState>, public ClashProvidersActionPort {
public:
    ActionState build() override { return {}; }

    /// Makes sure the file the core reads exists: a provider with that file
    /// comes back unchanged without a core call; otherwise it is compiled
    /// (downloaded first when remote and not yet downloaded) and what the
    /// core found (behavior, format) is stored onto the version stored now,
    /// unless that was deleted or re-pointed meanwhile. Never fails: a
    /// failure is logged and the given provider comes back.
    QCoro::Task<ClashProvider> prepare(ClashProvider provider) override;

    /// Compiles a remote provider (downloading it again), stores it over
    /// the version stored now, clears the files of a previous URL and
    /// re-applies the current profile when it references the provider. The
    /// stored version is read before and after the download: a deletion or
    /// a new URL made meanwhile wins (nothing is stored, the fresh files go),
    /// and so does a new label. Compile failures reach the caller.
    QCoro::Task<ClashProvider> putProvider(ClashProvider provider, ClashProvider previous);

    /// Re-applies the current custom profile (debounced) when it references
    /// one of the names: a proxy provider in its groups' "use" lists, a rule
    /// provider in its overrides or in its rules, nested ones included.
    QCoro::Task<void> applyIfReferenced(ProviderKind kind, QSet<QString> names, bool force) override;

private:
    using ProfileTest = std::function<QCoro::Task<bool>(std::int64_t profileId)>;

    QCoro::Task<ClashProvider> compile(ClashProvider provider, bool download);
    QCoro::Task<void> clearCache(ClashProvider provider);
    /// Started and not awaited; a failure is logged.
    void startClearCache(const ClashProvider &provider);
    QCoro::Task<std::optional<ClashProvider>> stored(std::int64_t id);
    QCoro::Task<void> applyIf(ProfileTest test, bool force);
    QCoro::Task<bool> isReferenced(std::int64_t profileId, ProviderKind kind, QSet<QString> names);

    ActionAlive alive_;
};

/// Kept for the whole run.
extern const NotifierProvider<ClashProvidersAction> clashProvidersActionProvider;

} // namespace tovrin
