#pragma once

// Selectable override keys. Four sections of a profile's core configuration
// ("dns", "tun", "sniffer", "ntp") can be overridden key by key: the user picks
// which keys to impose, and only those reach the core, laid over the
// profile's own section.
//
// Every key enumeration is a shared enumeration (enum/enum_table.h) whose word
// is the key's core path: "mtu", or "fallback-filter.geoip" for a value inside
// a nested object. A stored key set is the list of those paths.

#include "base/json.h"
#include "base/json_read.h"
#include "enum/enum_table.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace tovrin {

/// A shared enumeration whose members are selectable override keys.
template <typename K>
concept OverrideKey = SharedEnum<K> && EnumInfo<K>::table.size() <= 64;

/// The core key path of a member: "mtu", "fallback-filter.geoip".
template <OverrideKey K> [[nodiscard]] QString overrideKeyPath(K key)
{
    return toWord(key);
}

/// The part of the key path after its first "."; the whole path without one.
template <OverrideKey K> [[nodiscard]] QString overrideKeyField(K key)
{
    const QString path = toWord(key);
    const qsizetype dot = path.indexOf(u'.');
    return dot < 0 ? path : path.mid(dot + 1);
}

/// @brief An insertion-ordered set of override keys of one enumeration.
/// Iterates in the order the keys were added; compares and hashes by content
/// only, since the order of the picks has no meaning.
template <OverrideKey K> class OverrideKeySet {
public:
    OverrideKeySet() = default;
    OverrideKeySet(std::initializer_list<K> keys)
    {
        for (K key : keys) {
            insert(key);
        }
    }

    /// Adds the key at the end; a key already there keeps its place.
    void insert(K key)
    {
        if (!contains(key)) {
            keys_.append(key);
            mask_ |= bit(key);
        }
    }
    void remove(K key)
    {
        if (contains(key)) {
            keys_.removeOne(key);
            mask_ &= ~bit(key);
        }
    }
    [[nodiscard]] bool contains(K key) const { return (mask_ & bit(key)) != 0; }
    [[nodiscard]] bool isEmpty() const { return keys_.isEmpty(); }
    [[nodiscard]] qsizetype size() const { return keys_.size(); }
    /// The keys in the order they were added.
    [[nodiscard]] const QList<K> &values() const { return keys_; }
    [[nodiscard]] auto begin() const { return keys_.cbegin(); }
    [[nodiscard]] auto end() const { return keys_.cend(); }

    /// Same members, whatever their order.
    [[nodiscard]] bool operator==(const OverrideKeySet &other) const { return mask_ == other.mask_; }
    [[nodiscard]] std::size_t hash() const { return std::hash<std::uint64_t>{}(mask_); }

    /// "{TunOverrideKey.mtu, TunOverrideKey.gso}", in set order.
    [[nodiscard]] QString toString() const
    {
        QStringList words;
        for (K key : keys_) {
            words.append(enumToString(key));
        }
        return u'{' + words.join(QStringLiteral(", ")) + u'}';
    }

    /// The key paths in set order.
    [[nodiscard]] Json toJson() const
    {
        Json out = Json::array();
        for (K key : keys_) {
            out.push_back(overrideKeyPath(key));
        }
        return out;
    }

    /// Reads a stored list of key paths. Entries that name no key (letter case
    /// counts), and entries that are not text, are skipped silently; a repeat
    /// counts once, at its first place. Null reads as the empty set; any other
    /// non-list value is a type error.
    [[nodiscard]] static OverrideKeySet fromJson(const Json &json, std::string_view what = {})
    {
        OverrideKeySet out;
        if (json.is_null()) {
            return out;
        }
        if (!json.is_array()) {
            jr::typeError(json, "a list", what);
        }
        for (const Json &item : json) {
            if (!item.is_string()) {
                continue;
            }
            if (const auto key = fromWord<K>(QString::fromStdString(item.get_ref<const std::string &>()))) {
                out.insert(*key);
            }
        }
        return out;
    }

private:
    [[nodiscard]] static std::uint64_t bit(K key) { return std::uint64_t(1) << enumIndex(key); }

    QList<K> keys_;
    std::uint64_t mask_ = 0;
};

namespace override_detail {

/// An empty text, list or object: left out of an override unless kept.
[[nodiscard]] bool isEmptyValue(const Json &value);

/// Copies the selected key paths of `section` into a new object, walking
/// `paths` in their order. Only the entries flagged `selected` are visited.
struct PathPick {
    QString path;
    bool selected = false;
    bool keepEmpty = false;
};
[[nodiscard]] Json pickPaths(const Json &section, const QList<PathPick> &picks);

} // namespace override_detail

/// @brief The JSON of only the selected keys of a section.
///
/// Members are visited in declaration order (the order of the selection plays
/// no part). A dotted path reads and writes inside the nested object named by
/// its prefix, which is created at the first member written into it. An empty
/// text, list or object is left out unless its member is in `keepEmpty`, so an
/// empty pick leaves the profile's own value in place; null, false and 0 are
/// written.
template <OverrideKey K>
[[nodiscard]] Json overrideJson(
    const Json &section, const OverrideKeySet<K> &selected, const OverrideKeySet<K> &keepEmpty = {})
{
    QList<override_detail::PathPick> picks;
    for (K key : enumValues<K>()) {
        picks.append({overrideKeyPath(key), selected.contains(key), keepEmpty.contains(key)});
    }
    return override_detail::pickPaths(section, picks);
}

} // namespace tovrin
