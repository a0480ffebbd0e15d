#pragma once

#include "state/notifier.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QVariant>
#include <QtQmlIntegration/qqmlintegration.h>

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <functional>
#include <iterator>
#include <numeric>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tovrin {

/// @brief The untyped half of KeyedListModel: the roles read from the
/// gadget's properties, and the row signals of an update.
///
/// Each property of the row gadget is one role under its own name, so a
/// delegate declares `required property string email`; the role "record"
/// holds the whole row.
class KeyedListModelBase : public QAbstractListModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(KeyedListModel)
    QML_UNCREATABLE("Made by the screens' entry points")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    static constexpr int recordRole = Qt::UserRole;

    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] int count() const { return rowCount(); }

    /// Keeps a provider's subscription for as long as the model lives.
    void keep(ProviderSubscription subscription) { subscription_ = std::move(subscription); }

signals:
    void countChanged();

protected:
    KeyedListModelBase(const QMetaObject &gadget, QObject *parent);

    [[nodiscard]] virtual qsizetype size() const = 0;
    [[nodiscard]] virtual const void *gadgetAt(qsizetype row) const = 0;
    [[nodiscard]] virtual QVariant recordAt(qsizetype row) const = 0;

    /// The roles whose property reads differently in the two gadgets, and
    /// the record role.
    [[nodiscard]] QList<int> changedRoles(const void *before, const void *after) const;
    [[nodiscard]] static QString duplicateKeyError(const QString &key, qsizetype first, qsizetype second);

private:
    const QMetaObject &gadget_;
    ProviderSubscription subscription_;
};

/// FNV-1a for text keys (Qt's seeded text hash costs several times more per
/// short key, and an update hashes every key of both lists), the standard hash
/// for integers.
struct KeyedListHash {
    std::size_t operator()(const QString &key) const noexcept
    {
        std::uint64_t hash = 14695981039346656037ULL;
        for (const QChar unit : key) {
            hash = (hash ^ unit.unicode()) * 1099511628211ULL;
        }
        return static_cast<std::size_t>(hash);
    }
    template <std::integral I> std::size_t operator()(I key) const noexcept
    {
        // Spread sequential ids over the table.
        return static_cast<std::size_t>(static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ULL);
    }
};

/// @brief The positions of a list's keys: an open-addressing table over the
/// list itself, one allocation for the whole list (a node per key costs more
/// than the rest of an update).
///
/// A row's identity is its key and its occurrence: how many rows with an
/// equal key come before it. `occurrences` is absent or empty while every
/// key is the first of its kind (the usual case, which then costs nothing
/// more).
template <typename Key> class KeyedListIndex {
public:
    explicit KeyedListIndex(const std::vector<Key> &keys, const std::vector<int> *occurrences = nullptr)
        : keys_(keys)
        , occurrences_(occurrences)
    {
        std::size_t size = 16;
        while (size < keys.size() * 2) {
            size *= 2;
        }
        slots_.assign(size, -1);
    }

    /// Adds the row at `position`; the earlier position of a row with the
    /// same identity when there is one (and then nothing is added).
    int add(int position)
    {
        const Key &key = keys_[static_cast<std::size_t>(position)];
        const int occurrence = occurrenceAt(position);
        std::size_t slot = KeyedListHash{}(key) & (slots_.size() - 1);
        while (slots_[slot] >= 0) {
            if (same(slots_[slot], key, occurrence)) {
                return slots_[slot];
            }
            slot = (slot + 1) & (slots_.size() - 1);
        }
        slots_[slot] = position;
        return -1;
    }

    /// The position of the row `key` with `occurrence`, or -1.
    [[nodiscard]] int find(const Key &key, int occurrence = 0) const
    {
        std::size_t slot = KeyedListHash{}(key) & (slots_.size() - 1);
        while (slots_[slot] >= 0) {
            if (same(slots_[slot], key, occurrence)) {
                return slots_[slot];
            }
            slot = (slot + 1) & (slots_.size() - 1);
        }
        return -1;
    }

private:
    [[nodiscard]] int occurrenceAt(int position) const
    {
        return occurrences_ == nullptr || occurrences_->empty() ? 0
                                                                : (*occurrences_)[static_cast<std::size_t>(position)];
    }
    [[nodiscard]] bool same(int position, const Key &key, int occurrence) const
    {
        return keys_[static_cast<std::size_t>(position)] == key && occurrenceAt(position) == occurrence;
    }

    const std::vector<Key> &keys_;
    const std::vector<int> *occurrences_;
    std::vector<int> slots_;
};

/// What a model does with a new list in which a key repeats.
enum class RepeatedKeys {
    /// The list is refused (for keys that are unique by construction, such
    /// as database ids).
    refuse,
    /// Each repeat is a row of its own, told apart by its occurrence: the
    /// second "x" of the old list is the second "x" of the new one. For
    /// lists fed with outside data (a subscription's group members, the
    /// service's records), where nothing stops a key from repeating.
    numbered,
};

/// @brief A list of gadget rows for QML views, updated by key.
///
/// setRows() applies the difference to the new list as row removals,
/// insertions, moves and data changes of the fields that changed, never as a
/// reset, so a delegate keeps its state (scroll position, focus, an
/// animation) while other rows change. Rows that keep their relative order
/// stay put (the longest run in order), and only the others move. Equal
/// lists emit nothing.
template <typename T, typename Key = QString> class KeyedListModel final : public KeyedListModelBase {
public:
    using KeyFunction = std::function<Key(const T &)>;

    explicit KeyedListModel(KeyFunction key, QObject *parent = nullptr)
        : KeyedListModel(std::move(key), RepeatedKeys::refuse, parent)
    {
    }
    KeyedListModel(KeyFunction key, RepeatedKeys repeats, QObject *parent = nullptr)
        : KeyedListModelBase(T::staticMetaObject, parent)
        , key_(std::move(key))
        , repeats_(repeats)
    {
    }

    [[nodiscard]] const std::vector<T> &rows() const { return rows_; }

    /// Makes the model hold `next`. A key that appears twice in `next` is,
    /// unless the model numbers repeats, refused with std::invalid_argument
    /// naming it, and the model keeps its rows.
    void setRows(std::vector<T> next);

protected:
    [[nodiscard]] qsizetype size() const override { return static_cast<qsizetype>(rows_.size()); }
    [[nodiscard]] const void *gadgetAt(qsizetype row) const override { return &rows_[static_cast<std::size_t>(row)]; }
    [[nodiscard]] QVariant recordAt(qsizetype row) const override
    {
        return QVariant::fromValue(rows_[static_cast<std::size_t>(row)]);
    }

private:
    static QString keyText(const Key &key)
    {
        if constexpr (std::integral<Key>) {
            return QString::number(key);
        } else {
            return QString(key);
        }
    }

    void removeGone(const std::vector<int> &targetOf, std::vector<int> &current);
    static std::vector<bool> inOrder(const std::vector<int> &current, std::size_t targets);

    [[nodiscard]] int occurrenceOf(std::size_t row) const { return occurrences_.empty() ? 0 : occurrences_[row]; }

    KeyFunction key_;
    RepeatedKeys repeats_;
    std::vector<T> rows_;
    std::vector<Key> keys_;
    // The occurrence of each row's key; empty while no key repeats.
    std::vector<int> occurrences_;
};

template <typename T, typename Key> void KeyedListModel<T, Key>::setRows(std::vector<T> next)
{
    const std::size_t n = next.size();
    std::vector<Key> nextKeys;
    nextKeys.reserve(n);
    for (const T &row : next) {
        nextKeys.push_back(key_(row));
    }
    std::vector<int> nextOccurrences;
    KeyedListIndex<Key> indexOf(nextKeys, &nextOccurrences);
    for (std::size_t i = 0; i < n; ++i) {
        const int first = indexOf.add(static_cast<int>(i));
        if (first < 0) {
            continue;
        }
        if (repeats_ == RepeatedKeys::refuse) {
            throw std::invalid_argument(duplicateKeyError(keyText(nextKeys[i]), first, i).toStdString());
        }
        if (nextOccurrences.empty()) {
            nextOccurrences.assign(n, 0);
        }
        do {
            ++nextOccurrences[i];
        } while (indexOf.add(static_cast<int>(i)) >= 0);
    }
    const qsizetype before = size();
    if (rows_.empty()) {
        if (n > 0) {
            beginInsertRows(QModelIndex(), 0, static_cast<int>(n) - 1);
            rows_ = std::move(next);
            keys_ = std::move(nextKeys);
            occurrences_ = std::move(nextOccurrences);
            endInsertRows();
            emit countChanged();
        }
        return;
    }

    // Where each row goes; -1 for a row that is gone.
    std::vector<int> targetOf(rows_.size());
    for (std::size_t k = 0; k < rows_.size(); ++k) {
        targetOf[k] = indexOf.find(keys_[k], occurrenceOf(k));
    }
    // current[p]: the target of the row now at p, kept in step with rows_.
    std::vector<int> current;
    removeGone(targetOf, current);

    std::vector<bool> present(n, false);
    for (const int target : current) {
        present[static_cast<std::size_t>(target)] = true;
    }
    const std::vector<bool> stays = inOrder(current, n);

    // From the last target to the first, each row goes just before the row
    // placed after it (the anchor). A row that stays is already in front of
    // its anchor once the rows between them have moved away.
    int anchor = static_cast<int>(current.size());
    for (int i = static_cast<int>(n) - 1; i >= 0; --i) {
        const auto at = static_cast<std::size_t>(i);
        if (!present[at]) {
            int first = i;
            while (first > 0 && !present[static_cast<std::size_t>(first) - 1]) {
                --first;
            }
            const int count = i - first + 1;
            beginInsertRows(QModelIndex(), anchor, anchor + count - 1);
            rows_.insert(rows_.begin() + anchor, std::make_move_iterator(next.begin() + first),
                std::make_move_iterator(next.begin() + i + 1));
            std::vector<int> targets(static_cast<std::size_t>(count));
            std::iota(targets.begin(), targets.end(), first);
            current.insert(current.begin() + anchor, targets.begin(), targets.end());
            endInsertRows();
            i = first;
            continue;
        }
        if (stays[at]) {
            int p = anchor - 1;
            while (current[static_cast<std::size_t>(p)] != i) {
                --p;
            }
            anchor = p;
            continue;
        }
        const int p = static_cast<int>(std::find(current.begin(), current.end(), i) - current.begin());
        if (p == anchor - 1) {
            anchor = p;
            continue;
        }
        beginMoveRows(QModelIndex(), p, p, QModelIndex(), anchor);
        if (p < anchor) {
            std::rotate(rows_.begin() + p, rows_.begin() + p + 1, rows_.begin() + anchor);
            std::rotate(current.begin() + p, current.begin() + p + 1, current.begin() + anchor);
            --anchor;
        } else {
            std::rotate(rows_.begin() + anchor, rows_.begin() + p, rows_.begin() + p + 1);
            std::rotate(current.begin() + anchor, current.begin() + p, current.begin() + p + 1);
        }
        endMoveRows();
    }

    // Every row is at its target now: tell the views which fields changed.
    for (std::size_t i = 0; i < n; ++i) {
        if (present[i] && !(rows_[i] == next[i])) {
            const QList<int> roles = changedRoles(&rows_[i], &next[i]);
            rows_[i] = std::move(next[i]);
            const QModelIndex changed = index(static_cast<int>(i));
            emit dataChanged(changed, changed, roles);
        }
    }
    keys_ = std::move(nextKeys);
    occurrences_ = std::move(nextOccurrences);
    if (size() != before) {
        emit countChanged();
    }
}

template <typename T, typename Key>
void KeyedListModel<T, Key>::removeGone(const std::vector<int> &targetOf, std::vector<int> &current)
{
    // From the end, so that the rows of each removed run keep their numbers.
    int last = static_cast<int>(rows_.size()) - 1;
    while (last >= 0) {
        if (targetOf[static_cast<std::size_t>(last)] >= 0) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && targetOf[static_cast<std::size_t>(first) - 1] < 0) {
            --first;
        }
        beginRemoveRows(QModelIndex(), first, last);
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        keys_.erase(keys_.begin() + first, keys_.begin() + last + 1);
        if (!occurrences_.empty()) {
            occurrences_.erase(occurrences_.begin() + first, occurrences_.begin() + last + 1);
        }
        endRemoveRows();
        last = first - 1;
    }
    current.reserve(targetOf.size());
    for (const int target : targetOf) {
        if (target >= 0) {
            current.push_back(target);
        }
    }
}

template <typename T, typename Key>
std::vector<bool> KeyedListModel<T, Key>::inOrder(const std::vector<int> &current, std::size_t targets)
{
    // The longest increasing run of targets (patience sorting): those rows
    // stay, every other row moves once.
    std::vector<int> tails; // positions in current: the smallest tail of each run length
    std::vector<int> previous(current.size(), -1);
    for (std::size_t p = 0; p < current.size(); ++p) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), current[p],
            [&](int position, int target) { return current[static_cast<std::size_t>(position)] < target; });
        if (at != tails.begin()) {
            previous[p] = *(at - 1);
        }
        if (at == tails.end()) {
            tails.push_back(static_cast<int>(p));
        } else {
            *at = static_cast<int>(p);
        }
    }
    std::vector<bool> stays(targets, false);
    for (int p = tails.empty() ? -1 : tails.back(); p >= 0; p = previous[static_cast<std::size_t>(p)]) {
        stays[static_cast<std::size_t>(current[static_cast<std::size_t>(p)])] = true;
    }
    return stays;
}

} // namespace tovrin
