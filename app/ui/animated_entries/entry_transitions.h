#pragma once

// The bookkeeping behind lists whose rows grow in and collapse out: one run
// per key, the keys that are leaving, and each key's place in its section.

#include "ui/animated_entries/entry_controller.h"
#include "ui/list/item_position.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tovrin {

namespace entry_detail {

/// Hashes keys for the per-sync index. Text keys take FNV-1a over their
/// UTF-16 units: Qt's seeded string hash costs several times more, and a
/// sync hashes every key of the list twice.
struct EntryKeyHash {
    std::size_t operator()(const QString &key) const noexcept
    {
        std::uint64_t hash = 14695981039346656037ULL;
        for (const QChar c : key) {
            hash ^= c.unicode();
            hash *= 1099511628211ULL;
        }
        return static_cast<std::size_t>(hash);
    }
    template <typename T> std::size_t operator()(const T &key) const { return static_cast<std::size_t>(qHash(key)); }
};

template <typename K> using EntryKeyIndex = std::unordered_map<K, qsizetype, EntryKeyHash>;

/// Each key of `next` with its index there (a repeated key: its last).
template <typename E, typename KeyOf> [[nodiscard]] auto indexOfKeys(const QList<E> &next, KeyOf keyOf)
{
    using K = std::decay_t<decltype(keyOf(std::declval<const E &>()))>;
    EntryKeyIndex<K> index;
    index.reserve(std::size_t(next.size()));
    for (qsizetype i = 0; i < next.size(); ++i) {
        index.insert_or_assign(keyOf(next.at(i)), i);
    }
    return index;
}

/// Where `key` stands in the index, or -1.
template <typename K> [[nodiscard]] qsizetype indexIn(const EntryKeyIndex<K> &index, const K &key)
{
    const auto it = index.find(key);
    return it == index.end() ? -1 : it->second;
}

/// The merge of keepLeaving, given where each previous entry's key stands in
/// `next` (−1: not there). Keys are hashed once, by the caller.
template <typename E>
[[nodiscard]] QList<E> mergeLeaving(
    const QList<E> &previous, const QList<E> &next, const std::vector<qsizetype> &nextIndexOfPrevious)
{
    std::vector<QList<E>> runs;
    QList<E> run;
    for (qsizetype i = 0; i < previous.size(); ++i) {
        const qsizetype at = nextIndexOfPrevious[std::size_t(i)];
        if (at < 0) {
            run.append(previous.at(i));
        } else if (!run.isEmpty()) {
            if (runs.empty()) {
                runs.resize(std::size_t(next.size()));
            }
            runs[std::size_t(at)] = run;
            run.clear();
        }
    }
    if (runs.empty() && run.isEmpty()) {
        return next;
    }
    QList<E> out;
    out.reserve(next.size() + previous.size());
    for (qsizetype j = 0; j < next.size(); ++j) {
        if (!runs.empty()) {
            out.append(runs[std::size_t(j)]);
        }
        out.append(next.at(j));
    }
    out.append(run);
    return out;
}

} // namespace entry_detail

/// Merges the entries that are leaving into the next list at their old
/// places: each run of leaving entries stays just before the entry that
/// followed it in the previous list (and moves with it), and a run with
/// nothing present after it stays at the end.
template <typename E, typename KeyOf>
[[nodiscard]] QList<E> keepLeaving(const QList<E> &previous, const QList<E> &next, KeyOf keyOf)
{
    const auto index = entry_detail::indexOfKeys(next, keyOf);
    std::vector<qsizetype> at;
    at.reserve(std::size_t(previous.size()));
    for (const E &entry : previous) {
        at.push_back(entry_detail::indexIn(index, keyOf(entry)));
    }
    return entry_detail::mergeLeaving(previous, next, at);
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
        // Each key is hashed once: where it stands in next, and for each
        // next entry whether a present (not leaving) previous entry has it.
        const auto index = entry_detail::indexOfKeys(next, keyOf);
        std::vector<qsizetype> at;
        at.reserve(std::size_t(previous.size()));
        std::vector<bool> present(std::size_t(next.size()), false);
        QList<K> leavers;
        for (const E &entry : previous) {
            const K key = keyOf(entry);
            const qsizetype j = entry_detail::indexIn(index, key);
            at.push_back(j);
            if (isLeaving(key)) {
                continue;
            }
            if (j >= 0) {
                present[std::size_t(j)] = true;
            } else {
                leavers.append(key);
            }
        }
        for (const K &key : std::as_const(leavers)) {
            leave(key, durationMs);
        }
        for (qsizetype j = 0; j < next.size(); ++j) {
            if (present[std::size_t(j)]) {
                continue;
            }
            // New, or coming back while it leaves: runs on from where it is.
            const K key = keyOf(next.at(j));
            leaving_.removeOne(key);
            EntryController *controller = controllers_.value(key);
            if (controller == nullptr) {
                controller = create(key, 0);
            }
            controller->setDuration(durationMs);
            controller->forward();
        }
        return entry_detail::mergeLeaving(previous, next, at);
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
