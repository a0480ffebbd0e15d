#include "common/config/group_building.h"

#include "base/json_read.h"
#include "base/string_ext.h"

#include <QCoroFuture>
#include <QVarLengthArray>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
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
// once however many groups list it.
class ProxyIndex {
public:
    explicit ProxyIndex(const Json &proxies)
    {
        entries_.reserve(proxies.size());
        for (auto it = proxies.begin(); it != proxies.end(); ++it) {
            entries_.emplace(std::string_view(it.key()), Entry{&it.value(), std::nullopt});
        }
    }

    [[nodiscard]] const Json *entry(std::string_view name) const
    {
        auto it = entries_.find(name);
        return it == entries_.end() ? nullptr : it->second.json;
    }

    /// The member of that name, or null when the core lacks it.
    const Proxy *member(std::string_view name)
    {
        auto it = entries_.find(name);
        if (it == entries_.end()) {
            return nullptr;
        }
        if (!it->second.member) {
            it->second.member = Proxy::fromJson(jr::object(*it->second.json, "all"));
        }
        return &*it->second.member;
    }

private:
    struct Entry {
        const Json *json;
        std::optional<Proxy> member;
    };
    std::unordered_map<std::string_view, Entry> entries_;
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

// Delay sort keys of members, for one test URL. A member's key depends only
// on its name and the test URL (the groups, selections and delays are the same
// for the whole sort), and large answers list the same proxies in many groups,
// so each key is computed once for all groups.
//
// Members built from one core entry share their name's text (QString is
// implicitly shared), so the text's address finds most repeats without hashing
// the name; a name met at another address only costs one more computation.
// The groups hold every name alive for the whole sort, so an address cannot be
// reused by another name meanwhile.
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
using DelayKeys = std::unordered_map<NameText, DelayState, NameTextHash>;

// Name sort keys: one rank per distinct name, from a single sort of the
// distinct names of all groups, so each group's sort compares integers
// instead of text. Equal names share a rank whatever their address, so the
// order by (rank, position) is the stable order by name.
class NameRanks {
public:
    explicit NameRanks(const GroupList &groups)
    {
        std::vector<const QString *> distinct;
        for (const Group &group : groups) {
            for (const Proxy &member : group.all) {
                const auto [it, added] = ranks_.try_emplace(NameText{member.name.constData(), member.name.size()}, 0);
                if (added) {
                    distinct.push_back(&member.name);
                }
            }
        }
        // QString orders by UTF-16 code units, so "Zeta" comes before "alpha".
        std::sort(distinct.begin(), distinct.end(), [](const QString *a, const QString *b) { return *a < *b; });
        int rank = 0;
        for (std::size_t i = 0; i < distinct.size(); ++i) {
            if (i > 0 && *distinct[i] != *distinct[i - 1]) {
                ++rank;
            }
            ranks_[NameText{distinct[i]->constData(), distinct[i]->size()}] = rank;
        }
    }

    [[nodiscard]] int of(const QString &name) const { return ranks_.at(NameText{name.constData(), name.size()}); }

private:
    std::unordered_map<NameText, int, NameTextHash> ranks_;
};

/// A display order: the positions of the members, in the order to show them.
using MemberOrder = std::vector<std::uint32_t>;

MemberOrder orderOfName(const NameRanks &ranks, const QList<Proxy> &proxies)
{
    // Rank above position: distinct keys, so a plain sort is stable.
    std::vector<std::uint64_t> keys;
    keys.reserve(static_cast<std::size_t>(proxies.size()));
    for (qsizetype i = 0; i < proxies.size(); ++i) {
        keys.push_back(static_cast<std::uint64_t>(ranks.of(proxies.at(i).name)) << 32 | static_cast<std::uint64_t>(i));
    }
    std::sort(keys.begin(), keys.end());
    MemberOrder order;
    order.reserve(keys.size());
    for (const std::uint64_t key : keys) {
        order.push_back(static_cast<std::uint32_t>(key & 0xFFFFFFFFU));
    }
    return order;
}

MemberOrder orderOfDelay(DelayLookup &delays, DelayKeys &byName, const GroupList &groups, const QList<Proxy> &proxies,
    const GroupSelectedMap &selectedMap, const QString &testUrl)
{
    // Every member's state is computed before sorting; the sort then
    // compares precomputed keys.
    std::vector<std::pair<DelayState, std::uint32_t>> keys;
    keys.reserve(static_cast<std::size_t>(proxies.size()));
    for (qsizetype i = 0; i < proxies.size(); ++i) {
        const QString &name = proxies.at(i).name;
        auto [it, added] = byName.try_emplace(NameText{name.constData(), name.size()});
        if (added) {
            it->second = delayStateOf(delays, groups, name, selectedMap, testUrl);
        }
        keys.emplace_back(it->second, static_cast<std::uint32_t>(i));
    }
    std::stable_sort(
        keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first.compareTo(b.first) < 0; });
    MemberOrder order;
    order.reserve(keys.size());
    for (const auto &key : keys) {
        order.push_back(key.second);
    }
    return order;
}

/// The display order of every group's members; an empty order keeps the
/// core's.
std::vector<MemberOrder> memberOrders(const QString &defaultTestUrl, const GroupDelayMap &delayMap,
    const GroupList &groups, const GroupSelectedMap &selectedMap, ProxiesSortType sortType)
{
    std::vector<MemberOrder> orders(static_cast<std::size_t>(groups.size()));
    if (sortType == ProxiesSortType::none) {
        return orders;
    }
    DelayLookup delays(delayMap);
    QHash<QString, DelayKeys> delayKeys; // by test URL
    const std::optional<NameRanks> nameRanks
        = sortType == ProxiesSortType::name ? std::optional<NameRanks>(groups) : std::nullopt;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const Group &group = groups.at(g);
        if (sortType == ProxiesSortType::name) {
            orders[static_cast<std::size_t>(g)] = orderOfName(*nameRanks, group.all);
        } else {
            const QString testUrl = StringNullExt::takeFirstValid(group.testUrl, {defaultTestUrl});
            orders[static_cast<std::size_t>(g)]
                = orderOfDelay(delays, delayKeys[testUrl], groups, group.all, selectedMap, testUrl);
        }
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
    return awaitGroups(QtConcurrent::run([state = std::move(state)] { return buildGroups(state); }));
}

GroupList buildGroups(const ComputeGroupsState &state)
{
    const ProxiesData &data = state.proxiesData;
    if (data.proxies.empty()) {
        return GroupList();
    }
    ProxyIndex index(data.proxies);
    QList<Group> groups;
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
        const auto all = entry->find("all");
        if (all != entry->end() && all->is_array()) {
            group.all.reserve(static_cast<qsizetype>(all->size()));
            for (const Json &memberName : *all) {
                if (!memberName.is_string()) {
                    continue;
                }
                if (const Proxy *member = index.member(memberName.get_ref<const std::string &>())) {
                    group.all.append(*member);
                }
            }
        }
        groups.append(std::move(group));
    }
    // The orders need the whole list (a delay follows nested groups); once
    // they are known the list is let go, so the member lists are unshared
    // again and the members move into place instead of being copied.
    std::vector<MemberOrder> orders
        = memberOrders(state.defaultTestUrl, state.delayMap, GroupList(groups), state.selectedMap, state.sortType);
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
