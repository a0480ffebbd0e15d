#pragma once

// The object type inside `Json`: entries in insertion order, found by a hash
// index once an object is wide.

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovrin {

/// @brief A map that keeps its entries in insertion order and, past a few
/// dozen keys, finds them through an open-addressing index of entry positions.
///
/// The core's answers hold objects keyed by proxy name with tens of thousands
/// of keys; searching the entries one by one made reading such an object
/// quadratic. Small objects (nearly all of them: one proxy, one option map)
/// keep no index, since a short scan is quicker than hashing and costs no
/// memory.
///
/// Erasing keeps the order of the rest; re-inserting an erased key puts it at
/// the end. Equality and ordering compare the entries in order, as the vector
/// this replaces did. Keys must not be changed through an iterator.
///
/// The template parameters are those nlohmann::basic_json passes to its object
/// type; the comparator and allocator are not used.
template <class Key, class T, class IgnoredLess = std::less<Key>, class IgnoredAllocator = void> class JsonObjectMap {
    static_assert(std::is_same_v<Key, std::string>, "keys are text");

public:
    using key_type = Key;
    using mapped_type = T;
    using value_type = std::pair<Key, T>;
    using Container = std::vector<value_type>;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = value_type &;
    using const_reference = const value_type &;
    // Transparent, so that basic_json looks keys up by string_view without a copy.
    using key_compare = std::equal_to<>;

    JsonObjectMap() = default;
    template <class It> JsonObjectMap(It first, It last) { insert(first, last); }
    template <class It, class Allocator>
    JsonObjectMap(It first, It last, const Allocator & /*unused*/)
        : JsonObjectMap(first, last)
    {
    }
    JsonObjectMap(std::initializer_list<value_type> init)
        : JsonObjectMap(init.begin(), init.end())
    {
    }

    [[nodiscard]] iterator begin() noexcept { return entries_.begin(); }
    [[nodiscard]] iterator end() noexcept { return entries_.end(); }
    [[nodiscard]] const_iterator begin() const noexcept { return entries_.begin(); }
    [[nodiscard]] const_iterator end() const noexcept { return entries_.end(); }
    [[nodiscard]] const_iterator cbegin() const noexcept { return entries_.cbegin(); }
    [[nodiscard]] const_iterator cend() const noexcept { return entries_.cend(); }

    [[nodiscard]] size_type size() const noexcept { return entries_.size(); }
    [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
    [[nodiscard]] size_type max_size() const noexcept
    {
        return std::min<size_type>(entries_.max_size(), std::numeric_limits<std::uint32_t>::max() / 2);
    }

    void reserve(size_type count)
    {
        entries_.reserve(count);
        if (count > smallLimit) {
            growIndex(count);
        }
    }

    void clear() noexcept
    {
        entries_.clear();
        slots_.clear();
    }

    [[nodiscard]] iterator find(std::string_view key)
    {
        const size_type at = position(key);
        return at == npos() ? end() : begin() + static_cast<difference_type>(at);
    }
    [[nodiscard]] const_iterator find(std::string_view key) const
    {
        const size_type at = position(key);
        return at == npos() ? end() : begin() + static_cast<difference_type>(at);
    }
    [[nodiscard]] size_type count(std::string_view key) const { return position(key) == npos() ? 0 : 1; }
    [[nodiscard]] bool contains(std::string_view key) const { return position(key) != npos(); }

    [[nodiscard]] T &at(std::string_view key)
    {
        const size_type at = position(key);
        if (at == npos()) {
            throw std::out_of_range("key not found");
        }
        return entries_[at].second;
    }
    [[nodiscard]] const T &at(std::string_view key) const
    {
        const size_type at = position(key);
        if (at == npos()) {
            throw std::out_of_range("key not found");
        }
        return entries_[at].second;
    }

    /// Adds the entry unless the key is there; returns where the key is.
    template <class K, class... Args> std::pair<iterator, bool> emplace(K &&key, Args &&...args)
    {
        const std::string_view view(key);
        // Small objects are scanned, so their keys are never hashed.
        const std::size_t hash = slots_.empty() ? 0 : hashOf(view);
        const size_type found = slots_.empty() ? scan(view) : probe(view, hash);
        if (found != npos()) {
            return {begin() + static_cast<difference_type>(found), false};
        }
        entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
            std::forward_as_tuple(std::forward<Args>(args)...));
        indexAppended(hash);
        return {std::prev(end()), true};
    }

    /// Appends an entry whose key the caller knows is not there yet (a
    /// parser that settled repeated keys itself), without looking for it.
    template <class K, class... Args> void emplaceNew(K &&key, Args &&...args)
    {
        const std::size_t hash = slots_.empty() ? 0 : hashOf(std::string_view(key));
        entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
            std::forward_as_tuple(std::forward<Args>(args)...));
        indexAppended(hash);
    }

    template <class K> T &operator[](K &&key) { return emplace(std::forward<K>(key)).first->second; }
    const T &operator[](std::string_view key) const { return at(key); }

    std::pair<iterator, bool> insert(const value_type &value) { return emplace(value.first, value.second); }
    std::pair<iterator, bool> insert(value_type &&value)
    {
        return emplace(std::move(value.first), std::move(value.second));
    }
    template <class It> void insert(It first, It last)
    {
        if constexpr (std::is_base_of_v<std::forward_iterator_tag,
                          typename std::iterator_traits<It>::iterator_category>) {
            reserve(size() + static_cast<size_type>(std::distance(first, last)));
        }
        for (; first != last; ++first) {
            emplace(first->first, first->second);
        }
    }

    size_type erase(std::string_view key)
    {
        const size_type at = position(key);
        if (at == npos()) {
            return 0;
        }
        erase(begin() + static_cast<difference_type>(at));
        return 1;
    }

    iterator erase(const_iterator pos) { return erase(pos, std::next(pos)); }

    iterator erase(const_iterator first, const_iterator last)
    {
        const auto from = static_cast<size_type>(first - cbegin());
        const auto count = static_cast<size_type>(last - first);
        if (count == 0) {
            return begin() + static_cast<difference_type>(from);
        }
        if (!slots_.empty()) {
            if (count == 1) {
                unindex(from);
            } else {
                slots_.clear(); // rebuilt below, once the entries have moved
            }
        }
        const auto next = entries_.erase(first, last);
        if (entries_.size() <= smallLimit) {
            slots_.clear();
        } else if (slots_.empty()) {
            growIndex(entries_.size());
        }
        return next;
    }

    friend bool operator==(const JsonObjectMap &a, const JsonObjectMap &b) { return a.entries_ == b.entries_; }
    friend auto operator<=>(const JsonObjectMap &a, const JsonObjectMap &b) { return a.entries_ <=> b.entries_; }

private:
    // Below this many entries a scan is quicker than hashing the key.
    static constexpr size_type smallLimit = 24;

    // One slot of the index: the entry's position plus one (0 = empty) and the
    // low bits of its key's hash, which settle nearly every mismatch without
    // comparing text.
    struct Slot {
        std::uint32_t entry = 0;
        std::uint32_t hash = 0;
    };

    static constexpr size_type npos() noexcept { return std::numeric_limits<size_type>::max(); }

    static std::size_t hashOf(std::string_view key) noexcept { return std::hash<std::string_view>{}(key); }

    size_type mask() const noexcept { return slots_.size() - 1; }

    size_type position(std::string_view key) const { return slots_.empty() ? scan(key) : probe(key, hashOf(key)); }

    size_type probe(std::string_view key, std::size_t hash) const
    {
        const auto low = static_cast<std::uint32_t>(hash);
        for (size_type i = hash & mask();; i = (i + 1) & mask()) {
            const Slot &slot = slots_[i];
            if (slot.entry == 0) {
                return npos();
            }
            if (slot.hash == low && entries_[slot.entry - 1].first == key) {
                return slot.entry - 1;
            }
        }
    }

    size_type scan(std::string_view key) const
    {
        for (size_type i = 0; i < entries_.size(); ++i) {
            if (entries_[i].first == key) {
                return i;
            }
        }
        return npos();
    }

    void place(std::uint32_t entry, std::size_t hash)
    {
        size_type i = hash & mask();
        while (slots_[i].entry != 0) {
            i = (i + 1) & mask();
        }
        slots_[i] = Slot{entry, static_cast<std::uint32_t>(hash)};
    }

    // The last entry was just appended; `hash` is its key's hash if the
    // object had an index before.
    void indexAppended(std::size_t hash)
    {
        const size_type count = entries_.size();
        if (slots_.empty()) {
            if (count > smallLimit) {
                growIndex(count);
            }
            return;
        }
        if (count * 2 > slots_.size()) {
            growIndex(count);
        }
        place(static_cast<std::uint32_t>(count), hash);
    }

    // Makes the index room for at least `count` entries at most half full.
    // A grown index is filled from the old slots' hashes, so no key is hashed
    // or even touched again.
    void growIndex(size_type count)
    {
        size_type capacity = 64;
        while (capacity < count * 2) {
            capacity *= 2;
        }
        if (capacity <= slots_.size()) {
            return;
        }
        std::vector<Slot> old(capacity);
        old.swap(slots_);
        if (!old.empty()) {
            for (const Slot &slot : old) {
                if (slot.entry != 0) {
                    place(slot.entry, slot.hash);
                }
            }
            return;
        }
        for (size_type i = 0; i < entries_.size(); ++i) {
            place(static_cast<std::uint32_t>(i + 1), hashOf(entries_[i].first));
        }
    }

    // Takes entry `at` out of the index before the entries behind it move one
    // place forward: its slot is emptied, the probe run after it closed up, and
    // every later position lowered by one.
    void unindex(size_type at)
    {
        const auto entry = static_cast<std::uint32_t>(at + 1);
        size_type hole = hashOf(entries_[at].first) & mask();
        while (slots_[hole].entry != entry) {
            hole = (hole + 1) & mask();
        }
        for (size_type i = (hole + 1) & mask(); slots_[i].entry != 0; i = (i + 1) & mask()) {
            const size_type home = slots_[i].hash & mask();
            // The slot may move into the hole unless its home lies cyclically in (hole, i].
            const bool homeBetween = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
            if (!homeBetween) {
                slots_[hole] = slots_[i];
                hole = i;
            }
        }
        slots_[hole] = Slot{};
        for (Slot &slot : slots_) {
            if (slot.entry > entry) {
                --slot.entry;
            }
        }
    }

    Container entries_;
    std::vector<Slot> slots_;
};

} // namespace tovrin
