#pragma once

#include "providers/actions/ports.h"
#include "providers/fakes/gate.h"

#include <QSet>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <utility>

namespace tovrin::test {

/// @brief Records the calls into the proxies action, in order:
/// "updateGroups", "cancelDelayTests", "updateCurrentGroupName:<name>".
/// `journal`, when set, gets the same entries (to order them against other
/// fakes).
class RecordingProxiesAction : public ProxiesActionPort {
public:
    QStringList calls;
    QStringList *journal = nullptr;
    /// Holds updateGroups until opened.
    Gate groupsGate;

    QCoro::Task<void> updateGroups() override
    {
        record(QStringLiteral("updateGroups"));
        co_await groupsGate.pass();
    }
    void cancelDelayTests() override { record(QStringLiteral("cancelDelayTests")); }
    void updateCurrentGroupName(const QString &groupName) override
    {
        record(QStringLiteral("updateCurrentGroupName:") + groupName);
    }

private:
    void record(const QString &entry)
    {
        calls.append(entry);
        if (journal != nullptr) {
            journal->append(entry);
        }
    }
};

/// @brief Records the providers it prepares and answers each unchanged, or
/// as `rewrite` makes it.
class RecordingClashProvidersAction : public ClashProvidersActionPort {
public:
    struct ReferenceCheck {
        ProviderKind kind = ProviderKind::proxy;
        QSet<QString> names;
        bool force = false;
    };

    QList<ClashProvider> prepared;
    std::function<ClashProvider(ClashProvider)> rewrite;
    /// The applyIfReferenced calls, in order.
    QList<ReferenceCheck> referenceChecks;

    QCoro::Task<void> applyIfReferenced(ProviderKind kind, QSet<QString> names, bool force) override
    {
        referenceChecks.append(ReferenceCheck{kind, std::move(names), force});
        co_return;
    }

    QCoro::Task<ClashProvider> prepare(ClashProvider provider) override
    {
        prepared.append(provider);
        co_return rewrite ? rewrite(std::move(provider)) : provider;
    }
};

/// @brief Counts debounced applies and records the running states asked for.
class RecordingSetupAction : public SetupActionPort {
public:
    int debouncedApplies = 0;
    int forcedApplies = 0;
    QList<bool> runningRequests;

    void applyProfileDebounce(bool force) override
    {
        ++debouncedApplies;
        forcedApplies += force ? 1 : 0;
    }
    QCoro::Task<void> setRunning(bool running) override
    {
        runningRequests.append(running);
        co_return;
    }
};

/// @brief Counts core restarts; answers `result`, or throws `failure` when set,
/// once `gate` lets the restart through.
class FakeCoreAction : public CoreActionPort {
public:
    int restarts = 0;
    bool result = true;
    std::optional<QString> failure;
    std::function<void()> onRestart;
    Gate gate;

    QCoro::Task<bool> restartCore() override
    {
        ++restarts;
        if (onRestart) {
            onRestart();
        }
        co_await gate.pass();
        if (failure) {
            throw std::runtime_error(failure->toStdString());
        }
        co_return result;
    }
};

} // namespace tovrin::test
