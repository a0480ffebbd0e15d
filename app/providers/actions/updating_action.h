#pragma once

#include "enum/enum.h"
#include "providers/actions/action_state.h"
#include "state/provider_container.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace tovrin {

/// @brief The resources being updated right now, as text keys ("profile_",
/// "rule_provider_", "script_", "icon_set_" or "geo_resource_" and an id or
/// name), in the order they started.
///
/// Each running update holds a token, so overlapping updates of one resource
/// share its key until the last of them stops. A key of scope core ends with
/// an event of the core; those keys go when the core leaves the connected
/// status.
class UpdatingKeys : public Notifier<QStringList> {
public:
    QStringList build() override;

    /// Marks the key as updating; the latest start decides its scope.
    int start(const QString &key, UpdatingScope scope = UpdatingScope::local);
    /// Ends the update of that token; the key goes with its last token. An
    /// unknown key or token changes nothing.
    void stop(const QString &key, int token);
    /// Removes the keys with all their tokens.
    void stopKeys(const QStringList &keys);

    [[nodiscard]] std::optional<UpdatingScope> scopeOf(const QString &key) const;

private:
    void discard(const QStringList &keys);
    void discardScope();

    QHash<QString, QSet<int>> tokens_;
    QHash<QString, UpdatingScope> scopes_;
    int counter_ = 0;
};

extern const NotifierProvider<UpdatingKeys> updatingKeysProvider;

/// How often UpdatingAction sweeps (30 s); tests seed a shorter one. Ages
/// grow by 30 s a sweep whatever the interval.
extern const Provider<std::chrono::milliseconds> updatingSweepIntervalProvider;

/// @brief Drops core-scope keys whose end never came: a sweep every 30 s
/// while keys exist ages each core-scope key by 30 s, and a key aged 180 s
/// is discarded (by the sixth sweep that finds it). Local keys stay however
/// long their update takes.
class UpdatingAction : public Notifier<ActionState> {
public:
    static constexpr std::chrono::seconds kSweepStep{30};
    static constexpr std::chrono::seconds kStaleAge{180};

    ActionState build() override;

    /// One sweep now; the timer runs one every interval.
    void sweep();
    /// Whether the sweep timer runs (only while keys exist).
    [[nodiscard]] bool isSweeping() const { return sweepTimer_ != nullptr; }

private:
    void onKeys(const QStringList &keys);
    void cancelSweep();

    QHash<QString, std::chrono::milliseconds> ages_;
    std::unique_ptr<QTimer> sweepTimer_;
};

extern const NotifierProvider<UpdatingAction> updatingActionProvider;

} // namespace tovrin
