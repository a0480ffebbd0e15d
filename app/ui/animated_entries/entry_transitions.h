#pragma once

// The bookkeeping behind lists whose rows grow in and collapse out: one run
// per key, the keys that are leaving, and each key's place in its section.

#include "ui/animated_entries/entry_controller.h"
#include "ui/list/item_position.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace tovrin {

/// Merges the entries that are leaving into the next list at their old
/// places: each run of leaving entries stays just before the entry that
/// followed it in the previous list (and moves with it), and a run with
/// nothing present after it stays at the end.
template <typename E, typename KeyOf>
[[nodiscard]] QList<E> keepLeaving(const QList<E> &previous, const QList<E> &next, KeyOf keyOf)
{
    using K = std::decay_t<decltype(keyOf(std::declval<const E &>()))>;
    QSet<K> nextKeys;
    for (const E &entry : next) {
        nextKeys.insert(keyOf(entry));
    }
    QHash<K, QList<E>> runs;
    QList<E> run;
    for (const E &entry : previous) {
        const K key = keyOf(entry);
        if (!nextKeys.contains(key)) {
            run.append(entry);
        } else if (!run.isEmpty()) {
            runs.insert(key, run);
            run.clear();
        }
    }
    QList<E> out;
    out.reserve(next.size() + run.size());
    for (const E &entry : next) {
        if (const auto it = runs.constFind(keyOf(entry)); it != runs.cend()) {
            out.append(*it);
        }
        out.append(entry);
    }
    out.append(run);
    return out;
}

/// @brief Enter and leave runs per key.
///
/// A key's run exists once it has entered or started leaving while this
/// object lives. When a leave run ends, the run is forgotten at once and,
/// in a call queued for later (never inside the run's own notification),
/// disposed, the key's position dropped and `onLeft` called. Disposing the
/// owner cancels those calls: it is never called back, and no run is
/// disposed twice.
template <typename K> class EntryTransitions {
public:
    using OnLeft = std::function<void(const K &)>;

    explicit EntryTransitions(OnLeft onLeft)
        : onLeft_(std::move(onLeft))
        , guard_(std::make_unique<QObject>())
    {
    }
    ~EntryTransitions()
    {
        dispose();
        guard_.reset(); // drops the queued clean-ups
        qDeleteAll(pendingDisposal_);
    }
    EntryTransitions(const EntryTransitions &) = delete;
    EntryTransitions &operator=(const EntryTransitions &) = delete;

    /// The entries to display: leaving ones kept at their places. Keys in
    /// both lists are not touched, so a change of order alone shows at once.
    template <typename E, typename KeyOf>
    QList<E> sync(const QList<E> &previous, const QList<E> &next, KeyOf keyOf, int durationMs)
    {
        QList<K> nextKeys;
        QSet<K> nextSet;
        for (const E &entry : next) {
            nextKeys.append(keyOf(entry));
            nextSet.insert(nextKeys.last());
        }
        QList<K> present;
        QSet<K> presentSet;
        for (const E &entry : previous) {
            const K key = keyOf(entry);
            if (!isLeaving(key)) {
                present.append(key);
                presentSet.insert(key);
            }
        }
        for (const K &key : std::as_const(present)) {
            if (!nextSet.contains(key)) {
                leave(key, durationMs);
            }
        }
        for (const K &key : std::as_const(nextKeys)) {
            if (presentSet.contains(key)) {
                continue;
            }
            // New, or coming back while it leaves: runs on from where it is.
            leaving_.removeOne(key);
            EntryController *controller = controllers_.value(key);
            if (controller == nullptr) {
                controller = create(key, 0);
            }
            controller->setDuration(durationMs);
            controller->forward();
        }
        return keepLeaving(previous, next, keyOf);
    }

    void leave(const K &key, int durationMs)
    {
        if (leaving_.contains(key)) {
            return;
        }
        leaving_.append(key);
        EntryController *controller = controllers_.value(key);
        if (controller == nullptr) {
            controller = create(key, 1);
        }
        controller->setDuration(durationMs);
        controller->reverse();
    }

    [[nodiscard]] bool isLeaving(const K &key) const { return leaving_.contains(key); }
    /// The leaving keys in the order they started leaving.
    [[nodiscard]] const QList<K> &leaving() const { return leaving_; }

    /// Gives the keys that are not leaving their positions; leaving keys keep
    /// the one they had.
    void place(const QList<K> &keys)
    {
        QList<K> staying;
        for (const K &key : keys) {
            if (!isLeaving(key)) {
                staying.append(key);
            }
        }
        const int n = static_cast<int>(staying.size());
        for (int i = 0; i < n; ++i) {
            positions_.insert(staying.at(i), ItemPositionExt::of(i, n));
        }
    }

    [[nodiscard]] EntryController *animationOf(const K &key) const { return controllers_.value(key); }
    /// Middle for a key without a position.
    [[nodiscard]] ItemPosition positionOf(const K &key) const { return positions_.value(key, ItemPosition::middle); }

    /// Disposes every run still held; leaving keys and positions stay.
    void dispose()
    {
        qDeleteAll(controllers_);
        controllers_.clear();
    }

private:
    EntryController *create(const K &key, double start)
    {
        auto *controller = new EntryController(start);
        controllers_.insert(key, controller);
        QObject::connect(controller, &EntryController::statusChanged, guard_.get(),
            [this, key, controller](EntryController::Status status) {
                if (status != EntryController::Status::dismissed || !leaving_.removeOne(key)) {
                    return;
                }
                controllers_.remove(key);
                pendingDisposal_.insert(controller);
                QMetaObject::invokeMethod(
                    guard_.get(),
                    [this, key, controller] {
                        pendingDisposal_.remove(controller);
                        delete controller;
                        positions_.remove(key);
                        if (onLeft_) {
                            onLeft_(key);
                        }
                    },
                    Qt::QueuedConnection);
            });
        return controller;
    }

    OnLeft onLeft_;
    QHash<K, EntryController *> controllers_;
    QList<K> leaving_;
    QHash<K, ItemPosition> positions_;
    QSet<EntryController *> pendingDisposal_;
    std::unique_ptr<QObject> guard_;
};

} // namespace tovrin
