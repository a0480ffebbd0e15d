/*
 * Keeps the list of keys under update and clears out those whose end is overdue. A start hands out
 * a token and publishes the key; stopping its last token, a core leaving the connected status or a
 * stale age takes it out again through one shared removal. UpdatingAction follows the published
 * list, runs a timer while it has keys and passes those that grew too old back to UpdatingKeys.
 */
#include "providers/actions/updating_action.h"

#include "base/common_print.h"
#include "providers/app.h"

#include <QTimer>

namespace tovrin {

const NotifierProvider<UpdatingKeys> updatingKeysProvider(QStringLiteral("updatingKeysProvider"));

const Provider<std::chrono::milliseconds> updatingSweepIntervalProvider(QStringLiteral("updatingSweepIntervalProvider"),
    [](Ref &) { return std::chrono::milliseconds(UpdatingAction::kSweepStep); });

const NotifierProvider<UpdatingAction> updatingActionProvider(QStringLiteral("updatingActionProvider"));

QStringList UpdatingKeys::build()
{
    ref().listen(coreStatusProvider, [this](const CoreStatus &status) {
        if (status != CoreStatus::connected) {
            discardScope();
        }
    });
    return {};
}

int UpdatingKeys::start(const QString &key, UpdatingScope scope)
{
    // One counter serves all keys and survives a discard, so a late stop from before the discard
    // cannot match a token of the key's new run.
    const int token = ++counter_;
    tokens_[key].insert(token);
    scopes_.insert(key, scope);
    if (!state().contains(key)) {
        QStringList next = state();
        next.append(key);
        setState(next);
    }
    return token;
}

void UpdatingKeys::stop(const QString &key, int token)
{
    const auto found = tokens_.find(key);
    if (found == tokens_.end()) {
        return;
    }
    // With tokens 1 and 2 held, stopping 1 leaves the key listed; stopping 2 empties the set and
    // discards it.
    found->remove(token);
    if (found->isEmpty()) {
        discard({key});
    }
}

void UpdatingKeys::stopKeys(const QStringList &keys)
{
    discard(keys);
}

std::optional<UpdatingScope> UpdatingKeys::scopeOf(const QString &key) const
{
    const auto found = scopes_.find(key);
    if (found == scopes_.end()) {
        return std::nullopt;
    }
    return *found;
}

void UpdatingKeys::discard(const QStringList &keys)
{
    if (keys.isEmpty()) {
        return;
    }
    for (const QString &key : keys) {
        tokens_.remove(key);
        scopes_.remove(key);
    }
    QStringList next = state();
    next.removeIf([&keys](const QString &key) { return keys.contains(key); });
    if (next.size() != state().size()) {
        setState(next);
    }
}

void UpdatingKeys::discardScope()
{
    // Gathered first, because discard removes entries from the map this loop walks.
    QStringList coreKeys;
    for (auto it = scopes_.cbegin(); it != scopes_.cend(); ++it) {
        if (it.value() == UpdatingScope::core) {
            coreKeys.append(it.key());
        }
    }
    discard(coreKeys);
}

ActionState UpdatingAction::build()
{
    ref().onDispose([this] { cancelSweep(); });
    ref().listen(updatingKeysProvider, [this](const QStringList &keys) { onKeys(keys); });
    return {};
}

void UpdatingAction::onKeys(const QStringList &keys)
{
    // A key that left and comes back starts its age from zero.
    ages_.removeIf([&keys](const auto &entry) { return !keys.contains(entry.key()); });
    if (keys.isEmpty()) {
        cancelSweep();
        return;
    }
    if (!sweepTimer_) {
        sweepTimer_ = std::make_unique<QTimer>();
        QObject::connect(sweepTimer_.get(), &QTimer::timeout, sweepTimer_.get(), [this] { sweep(); });
        // The interval is read when the timer is made; a changed one counts from the next timer,
        // once the list has been empty.
        sweepTimer_->start(ref().read(updatingSweepIntervalProvider));
    }
}

void UpdatingAction::sweep()
{
    UpdatingKeys &keys = ref().notifier(updatingKeysProvider);
    QStringList stale;
    for (const QString &key : keys.state()) {
        if (keys.scopeOf(key) != UpdatingScope::core) {
            continue;
        }
        const std::chrono::milliseconds age = ages_.value(key, std::chrono::milliseconds(0)) + kSweepStep;
        ages_.insert(key, age);
        if (age >= kStaleAge) {
            stale.append(key);
        }
    }
    if (stale.isEmpty()) {
        return;
    }
    commonPrint.log(QStringLiteral("discard stale updating state: ") + stale.join(QStringLiteral(", ")));
    // Stale keys leave together after the loop, in a single publication.
    keys.stopKeys(stale);
}

void UpdatingAction::cancelSweep()
{
    sweepTimer_.reset();
}

} // namespace tovrin
