#include "common/config/group_building.h"

#include "base/json_read.h"
#include "base/string_ext.h"

#include <QCoroFuture>
#include <QVarLengthArray>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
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

QList<Proxy> sortOfName(QList<Proxy> proxies)
{
    // QString orders by UTF-16 code units, so "Zeta" comes before "alpha".
    std::stable_sort(proxies.begin(), proxies.end(), [](const Proxy &a, const Proxy &b) { return a.name < b.name; });
    return proxies;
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

QList<Proxy> sortOfDelay(DelayLookup &delays, DelayKeys &byName, const GroupList &groups, QList<Proxy> proxies,
    const GroupSelectedMap &selectedMap, const QString &testUrl)
{
    // Every member's state is computed before sorting; the sort then
    // compares precomputed keys.
    std::vector<std::pair<DelayState, qsizetype>> keys;
    keys.reserve(static_cast<std::size_t>(proxies.size()));
    for (qsizetype i = 0; i < proxies.size(); ++i) {
        const QString &name = proxies.at(i).name;
        auto [it, added] = byName.try_emplace(NameText{name.constData(), name.size()});
        if (added) {
            it->second = delayStateOf(delays, groups, name, selectedMap, testUrl);
        }
        keys.emplace_back(it->second, i);
    }
    std::stable_sort(
        keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first.compareTo(b.first) < 0; });
    QList<Proxy> sorted;
    sorted.reserve(proxies.size());
    for (const auto &key : keys) {
        sorted.append(proxies.at(key.second));
    }
    return sorted;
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
    const GroupList list(std::move(groups));
    return GroupList(computeSort(state.defaultTestUrl, state.delayMap, list, state.selectedMap, state.sortType));
}

QList<Group> computeSort(const QString &defaultTestUrl, const GroupDelayMap &delayMap, const GroupList &groups,
    const GroupSelectedMap &selectedMap, ProxiesSortType sortType)
{
    QList<Group> sorted;
    sorted.reserve(groups.size());
    DelayLookup delays(delayMap);
    QHash<QString, DelayKeys> delayKeys; // by test URL
    for (const Group &group : groups) {
        Group copy = group;
        switch (sortType) {
        case ProxiesSortType::none:
            break;
        case ProxiesSortType::delay: {
            const QString testUrl = StringNullExt::takeFirstValid(group.testUrl, {defaultTestUrl});
            copy.all = sortOfDelay(delays, delayKeys[testUrl], groups, group.all, selectedMap, testUrl);
            break;
        }
        case ProxiesSortType::name:
            copy.all = sortOfName(group.all);
            break;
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
