#include "common/config/group_building.h"

#include "base/json_read.h"
#include "base/string_ext.h"
#include "base/worker_pool.h"

#include <QCoroFuture>
#include <QVarLengthArray>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tovrin {

namespace {

bool isGroupTypeWord(const Json &type)
{
    static constexpr std::array<std::string_view, 5> words{"Selector", "URLTest", "Fallback", "LoadBalance", "Relay"};
    if (!type.is_string()) {
        return false;
    }
    const auto &text = type.get_ref<const std::string &>();
    return std::find(words.begin(), words.end(), text) != words.end();
}

// The core's entries by name, each member read through the Proxy reader
// once however many groups list it. A large answer lists every proxy in
// several groups, so a name is looked up once per member: an open-addressing
// table of (hash, entry) slots, with the names copied side by side, finds one
// with a probe and one comparison close by, where a node-based map chases a
// node and a key somewhere in the answer for every member.
class ProxyIndex {
public:
    explicit ProxyIndex(const Json &proxies)
    {
        entries_.reserve(proxies.size());
        nameEnds_.reserve(proxies.size());
        std::size_t capacity = 16;
        while (capacity < proxies.size() * 2) {
            capacity *= 2;
        }
        slots_.assign(capacity, Slot{});
        for (auto it = proxies.begin(); it != proxies.end(); ++it) {
            const std::string_view name(it.key());
            const std::uint32_t hash = hashOf(name);
            Slot &slot = slots_[slotOf(name, hash)];
            if (slot.entry != noEntry) {
                continue;
            }
            slot = Slot{hash, static_cast<std::uint32_t>(entries_.size())};
            entries_.push_back(Entry{&it.value(), std::nullopt});
            names_.append(name);
            nameEnds_.push_back(names_.size());
        }
    }

    [[nodiscard]] std::size_t size() const { return entries_.size(); }

    [[nodiscard]] const Json *entry(std::string_view name)
    {
        const std::uint32_t found = find(name);
        return found == noEntry ? nullptr : entries_[found].json;
    }

    /// The member of that name, or null when the core lacks it; `number`
    /// tells the entry among all.
    const Proxy *member(std::string_view name, std::uint32_t &number)
    {
        const std::uint32_t found = find(name);
        if (found == noEntry) {
            return nullptr;
        }
        number = found;
        Entry &entry = entries_[found];
        if (!entry.member) {
            entry.member = Proxy::fromJson(jr::object(*entry.json, "all"));
            shareType(entry.member->type);
        }
        return &*entry.member;
    }

private:
    static constexpr std::uint32_t noEntry = 0xFFFFFFFFU;
    // Half a hash beside the entry: eight bytes a slot keep the table of
    // 50,000 names within the second-level cache.
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t entry = noEntry;
    };

    /// The entry of that name, or noEntry. The answer's lists (the names of
    /// all, each group's members) mostly follow its own order, so the entry
    /// after the last one found is tried first: a run of names is then read
    /// front to back instead of probing the table at random for each.
    std::uint32_t find(std::string_view name)
    {
        std::uint32_t found = next_;
        if (found >= entries_.size() || nameOf(found) != name) {
            found = slots_[slotOf(name, hashOf(name))].entry;
            if (found == noEntry) {
                return noEntry;
            }
        }
        next_ = found + 1;
        return found;
    }
    struct Entry {
        const Json *json;
        std::optional<Proxy> member;
    };

    static std::uint32_t hashOf(std::string_view name)
    {
        return static_cast<std::uint32_t>(std::hash<std::string_view>{}(name));
    }

    [[nodiscard]] std::string_view nameOf(std::uint32_t entry) const
    {
        const std::size_t begin = entry == 0 ? 0 : nameEnds_[entry - 1];
        return std::string_view(names_).substr(begin, nameEnds_[entry] - begin);
    }

    /// The slot holding the name, or the empty slot where it would go.
    [[nodiscard]] std::size_t slotOf(std::string_view name, std::uint32_t hash) const
    {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot &slot = slots_[i];
            if (slot.entry == noEntry || (slot.hash == hash && nameOf(slot.entry) == name)) {
                return i;
            }
        }
    }

    /// Members of one type share one text: every copy of a member then
    /// counts on the same few texts instead of one per proxy.
    void shareType(QString &type)
    {
        for (const QString &known : types_) {
            if (known == type) {
                type = known;
                return;
            }
        }
        types_.append(type);
    }

    std::vector<Slot> slots_;
    std::vector<Entry> entries_;
    std::string names_;
    std::vector<std::size_t> nameEnds_;
    QList<QString> types_;
    std::uint32_t next_ = 0;
};

// The delays of one test URL; most lookups in a row ask for the same URL.
class DelayLookup {
public:
    explicit DelayLookup(const GroupDelayMap &delayMap)
        : delayMap_(delayMap)
    {
    }

    std::int64_t delay(const QString &url, const QString &name)
    {
        if (!cached_ || url != url_) {
            url_ = url;
            cached_ = true;
            auto it = delayMap_.constFind(url);
            table_ = it == delayMap_.cend() ? nullptr : &*it;
        }
        if (table_ == nullptr) {
            return 0;
        }
        auto it = table_->constFind(name);
        return it == table_->cend() ? 0 : it->value_or(0);
    }

private:
    const GroupDelayMap &delayMap_;
    const GroupDelayMap::mapped_type *table_ = nullptr;
    QString url_;
    bool cached_ = false;
};

DelayState delayStateOf(DelayLookup &delays, const GroupList &groups, const QString &proxyName,
    const GroupSelectedMap &selectedMap, const QString &testUrl)
{
    const SelectedProxyState state = computeRealSelectedProxyState(proxyName, groups, selectedMap);
    const QString url = StringNullExt::takeFirstValid(state.testUrl, {testUrl});
    return DelayState{delays.delay(url, state.proxyName), state.group};
}

// A member's name by the address of its text. Members built from one core
// entry share their name's text (QString is implicitly shared), so the address
// finds most repeats without hashing the name; a name met at another address
// only costs one more number. The groups hold every name alive meanwhile, so
// an address cannot be reused by another name.
struct NameText {
    const QChar *data;
    qsizetype size;
    bool operator==(const NameText &) const = default;
};
struct NameTextHash {
    std::size_t operator()(const NameText &text) const noexcept
    {
        return std::hash<const void *>{}(text.data) ^ static_cast<std::size_t>(text.size);
    }
};

/// Every member of every group as a number that stands for its name: equal
/// numbers, equal names (equal names may still have different numbers).
struct MemberNames {
    /// By group, by member.
    std::vector<std::vector<std::uint32_t>> ids;
    /// One name per number.
    std::vector<const QString *> names;
};

/// Numbers by the address of the name's text: members built from one entry
/// share it, and the groups keep every text alive meanwhile.
MemberNames memberNamesByAddress(const GroupList &groups)
{
    MemberNames numbered;
    std::unordered_map<NameText, std::uint32_t, NameTextHash> byText;
    for (const Group &group : groups) {
        std::vector<std::uint32_t> &ids = numbered.ids.emplace_back();
        ids.reserve(static_cast<std::size_t>(group.all.size()));
        for (const Proxy &member : group.all) {
            const auto [it, added] = byText.try_emplace(NameText{member.name.constData(), member.name.size()},
                static_cast<std::uint32_t>(numbered.names.size()));
            if (added) {
                numbered.names.push_back(&member.name);
            }
            ids.push_back(it->second);
        }
    }
    return numbered;
}

/// Name sort keys: a rank per name number, from a single sort of the names
/// of all groups, so each group's sort compares integers instead of text.
/// Equal names share a rank, so the order by (rank, position) is the stable
/// order by name.
std::vector<std::uint32_t> nameRanks(const MemberNames &numbered)
{
    std::vector<std::uint32_t> byName(numbered.names.size());
    for (std::uint32_t id = 0; id < byName.size(); ++id) {
        byName[id] = id;
    }
    // QString orders by UTF-16 code units, so "Zeta" comes before "alpha".
    const auto &names = numbered.names;
    std::sort(
        byName.begin(), byName.end(), [&names](std::uint32_t a, std::uint32_t b) { return *names[a] < *names[b]; });
    std::vector<std::uint32_t> ranks(byName.size());
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < byName.size(); ++i) {
        if (i > 0 && *names[byName[i]] != *names[byName[i - 1]]) {
            ++rank;
        }
        ranks[byName[i]] = rank;
    }
    return ranks;
}

/// A display order: the positions of the members, in the order to show them.
using MemberOrder = std::vector<std::uint32_t>;

MemberOrder orderOfName(const std::vector<std::uint32_t> &ranks, const std::vector<std::uint32_t> &ids)
{
    // Rank above position: distinct keys, so a plain sort is stable.
    std::vector<std::uint64_t> keys;
    keys.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        keys.push_back(static_cast<std::uint64_t>(ranks[ids[i]]) << 32 | static_cast<std::uint64_t>(i));
    }
    std::sort(keys.begin(), keys.end());
    MemberOrder order;
    order.reserve(keys.size());
    for (const std::uint64_t key : keys) {
        order.push_back(static_cast<std::uint32_t>(key & 0xFFFFFFFFU));
    }
    return order;
}

// Delay sort keys of members, for one test URL, by name number. A member's
// key depends only on its name and the test URL (the groups, selections and
// delays are the same for the whole sort), and large answers list the same
// proxies in many groups, so each key is computed once for all groups.
using DelayKeys = std::vector<std::optional<DelayState>>;

MemberOrder orderOfDelay(DelayLookup &delays, DelayKeys &known, const GroupList &groups,
    const std::vector<std::uint32_t> &ids, const std::vector<const QString *> &names,
    const GroupSelectedMap &selectedMap, const QString &testUrl)
{
    // Every member's state is computed before sorting; the sort then
    // compares precomputed keys.
    std::vector<std::pair<DelayState, std::uint32_t>> keys;
    keys.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        std::optional<DelayState> &key = known[ids[i]];
        if (!key) {
            key = delayStateOf(delays, groups, *names[ids[i]], selectedMap, testUrl);
        }
        keys.emplace_back(*key, static_cast<std::uint32_t>(i));
    }
    // Position breaks ties, so a plain sort is stable without the buffer a
    // stable sort allocates for every large group.
    std::sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) {
        const int order = a.first.compareTo(b.first);
        return order != 0 ? order < 0 : a.second < b.second;
    });
    MemberOrder order;
    order.reserve(keys.size());
    for (const auto &key : keys) {
        order.push_back(key.second);
    }
    return order;
}

/// The display order of every group's members; an empty order keeps the
/// core's. `numbered` gives the members' name numbers when the caller knows
/// them; otherwise they are found by address.
std::vector<MemberOrder> memberOrders(const QString &defaultTestUrl, const GroupDelayMap &delayMap,
    const GroupList &groups, const GroupSelectedMap &selectedMap, ProxiesSortType sortType,
    const MemberNames *numbered = nullptr)
{
    std::vector<MemberOrder> orders(static_cast<std::size_t>(groups.size()));
    if (sortType == ProxiesSortType::none) {
        return orders;
    }
    const MemberNames found = numbered ? MemberNames{} : memberNamesByAddress(groups);
    const MemberNames &names = numbered ? *numbered : found;
    if (sortType == ProxiesSortType::name) {
        const std::vector<std::uint32_t> ranks = nameRanks(names);
        for (std::size_t g = 0; g < orders.size(); ++g) {
            orders[g] = orderOfName(ranks, names.ids[g]);
        }
        return orders;
    }
    DelayLookup delays(delayMap);
    QHash<QString, DelayKeys> delayKeys; // by test URL
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const Group &group = groups.at(g);
        const QString testUrl = StringNullExt::takeFirstValid(group.testUrl, {defaultTestUrl});
        DelayKeys &known = delayKeys[testUrl];
        known.resize(names.names.size());
        orders[static_cast<std::size_t>(g)] = orderOfDelay(
            delays, known, groups, names.ids[static_cast<std::size_t>(g)], names.names, selectedMap, testUrl);
    }
    return orders;
}

/// Puts the members in the given order where they stand: each member moves
/// once, along the cycles of the order, and nothing is copied or allocated.
void applyInPlace(QList<Proxy> &members, const MemberOrder &order)
{
    if (order.empty()) {
        return;
    }
    Proxy *data = members.data();
    std::vector<bool> placed(order.size(), false);
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (placed[start] || order[start] == start) {
            continue;
        }
        Proxy held = std::move(data[start]);
        std::size_t at = start;
        while (order[at] != start) {
            data[at] = std::move(data[order[at]]);
            placed[at] = true;
            at = order[at];
        }
        data[at] = std::move(held);
        placed[at] = true;
    }
}

} // namespace

namespace {

QCoro::Task<GroupList> awaitGroups(QFuture<GroupList> future)
{
    co_return co_await future;
}

} // namespace

QCoro::Task<GroupList> toGroupsTask(ComputeGroupsState state)
{
    // The copy travels into the worker; nothing there is shared with this thread.
    return awaitGroups(QtConcurrent::run(&workerPool(), [state = std::move(state)] { return buildGroups(state); }));
}

GroupList buildGroups(const ComputeGroupsState &state)
{
    const ProxiesData &data = state.proxiesData;
    if (data.proxies.empty()) {
        return GroupList();
    }
    ProxyIndex index(data.proxies);
    QList<Group> groups;
    // For the sorts, each member's name numbered by its entry as it is
    // found, which spares them finding equal names again.
    const bool numbering = state.sortType != ProxiesSortType::none;
    constexpr std::uint32_t unnumbered = 0xFFFFFFFFU;
    std::vector<std::uint32_t> numberOfEntry(numbering ? index.size() : 0, unnumbered);
    MemberNames numbered;
    for (const QString &name : data.all) {
        const Json *entry = index.entry(name.toStdString());
        if (entry == nullptr || !entry->is_object()) {
            continue;
        }
        const auto type = entry->find("type");
        if (type == entry->end() || !isGroupTypeWord(*type)) {
            continue;
        }
        // Read everything but the members with the group reader; the members
        // are the proxies' own entries, in the group's order.
        Json copy = Json::object();
        for (auto it = entry->begin(); it != entry->end(); ++it) {
            if (it.key() != "all") {
                copy[it.key()] = it.value();
            }
        }
        Group group = Group::fromJson(copy);
        std::vector<std::uint32_t> *ids = numbering ? &numbered.ids.emplace_back() : nullptr;
        const auto all = entry->find("all");
        if (all != entry->end() && all->is_array()) {
            group.all.reserve(static_cast<qsizetype>(all->size()));
            for (const Json &memberName : *all) {
                if (!memberName.is_string()) {
                    continue;
                }
                std::uint32_t entryNumber = 0;
                const Proxy *member = index.member(memberName.get_ref<const std::string &>(), entryNumber);
                if (member == nullptr) {
                    continue;
                }
                group.all.append(*member);
                if (ids) {
                    std::uint32_t &number = numberOfEntry[entryNumber];
                    if (number == unnumbered) {
                        number = static_cast<std::uint32_t>(numbered.names.size());
                        numbered.names.push_back(&member->name);
                    }
                    ids->push_back(number);
                }
            }
        }
        groups.append(std::move(group));
    }
    // The orders need the whole list (a delay follows nested groups); once
    // they are known the list is let go, so the member lists are unshared
    // again and the members move into place instead of being copied.
    std::vector<MemberOrder> orders = memberOrders(state.defaultTestUrl, state.delayMap, GroupList(groups),
        state.selectedMap, state.sortType, numbering ? &numbered : nullptr);
    for (qsizetype g = 0; g < groups.size(); ++g) {
        applyInPlace(groups[g].all, orders[static_cast<std::size_t>(g)]);
    }
    return GroupList(std::move(groups));
}

QList<Group> computeSort(const QString &defaultTestUrl, const GroupDelayMap &delayMap, const GroupList &groups,
    const GroupSelectedMap &selectedMap, ProxiesSortType sortType)
{
    const std::vector<MemberOrder> orders = memberOrders(defaultTestUrl, delayMap, groups, selectedMap, sortType);
    QList<Group> sorted;
    sorted.reserve(groups.size());
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const Group &group = groups.at(g);
        Group copy = group;
        const MemberOrder &order = orders[static_cast<std::size_t>(g)];
        if (!order.empty()) {
            copy.all.clear();
            copy.all.reserve(group.all.size());
            for (const std::uint32_t i : order) {
                copy.all.append(group.all.at(i));
            }
        }
        sorted.append(std::move(copy));
    }
    return sorted;
}

DelayState computeProxyDelayState(const GroupDelayMap &delayMap, const GroupList &groups, const QString &proxyName,
    const GroupSelectedMap &selectedMap, const QString &testUrl)
{
    DelayLookup delays(delayMap);
    return delayStateOf(delays, groups, proxyName, selectedMap, testUrl);
}

SelectedProxyState computeRealSelectedProxyState(
    const QString &proxyName, const GroupList &groups, const GroupSelectedMap &selectedMap)
{
    SelectedProxyState state;
    state.proxyName = proxyName;
    return getRealSelectedProxyState(state, groups, selectedMap);
}

SelectedProxyState getRealSelectedProxyState(
    const SelectedProxyState &state, const GroupList &groups, const GroupSelectedMap &selectedMap)
{
    if (state.proxyName.isEmpty()) {
        return state;
    }
    SelectedProxyState current = state;
    QVarLengthArray<const Group *, 8> visited;
    for (;;) {
        const Group *group = groups.getGroup(current.proxyName);
        current.group = true;
        if (group == nullptr) {
            return current;
        }
        // The core's groups come from another process and may select each
        // other in a cycle: stop at the first group met again.
        if (std::find(visited.cbegin(), visited.cend(), group) != visited.cend()) {
            return current;
        }
        visited.append(group);
        const QString member = group->getCurrentSelectedName(selectedMap.value(group->name));
        if (member.isEmpty()) {
            return current;
        }
        current.proxyName = member;
        current.testUrl = group->testUrl;
    }
}

} // namespace tovrin
