#include "providers/app_proxies.h"

#include "base/common_print.h"
#include "base/number_text.h"

#include <QHash>
#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tovrin {

namespace {

const char *const dialerProxyKey = "dialer-proxy";

/// The definition's "name" as text; the empty text when it has none.
QString proxyNameOf(const Json &definition)
{
    if (!definition.is_object()) {
        return {};
    }
    const auto found = definition.find("name");
    if (found == definition.end() || found->is_null()) {
        return {};
    }
    if (found->is_string()) {
        return found->get<QString>();
    }
    if (found->is_number_integer()) {
        return QString::fromStdString(intToText(found->get<std::int64_t>()));
    }
    if (found->is_number_float()) {
        return doubleToQString(found->get<double>());
    }
    if (found->is_boolean()) {
        return found->get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    }
    return toJsonText(*found);
}

/// FNV-1a over the UTF-16 code units: names are short, and this is several
/// times cheaper than the seeded hash of QHash.
std::uint64_t nameHash(QStringView name) noexcept
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (const QChar unit : name) {
        hash = (hash ^ unit.unicode()) * 1099511628211ULL;
    }
    return hash;
}

/// @brief Every name of one call as a small number, so that the graph and
/// the maps work on numbers. The views point into the callers' lists,
/// which outlive the table.
///
/// An open-addressing table whose slots hold the id with part of the hash: a
/// large profile has tens of thousands of names, and a probe then touches one
/// slot, and the name's text only when the hashes agree, instead of a node
/// and a text per entry.
class NameIds {
public:
    explicit NameIds(std::size_t expected)
    {
        names_.reserve(expected);
        std::size_t capacity = 16;
        while (capacity < expected * 2) {
            capacity *= 2;
        }
        slots_.assign(capacity, Slot{});
    }

    int idOf(QStringView name)
    {
        const std::uint64_t hash = nameHash(name);
        Slot &slot = slots_[slotOf(name, hash)];
        if (slot.id >= 0) {
            return slot.id;
        }
        slot = Slot{tagOf(hash), static_cast<int>(names_.size())};
        names_.push_back(name);
        if (names_.size() * 2 > slots_.size()) {
            grow();
        }
        return static_cast<int>(names_.size()) - 1;
    }
    [[nodiscard]] QString nameOf(int id) const { return names_[static_cast<std::size_t>(id)].toString(); }
    /// The id, or -1 for a name not seen yet.
    [[nodiscard]] int find(QStringView name) const { return slots_[slotOf(name, nameHash(name))].id; }
    [[nodiscard]] int size() const { return static_cast<int>(names_.size()); }

private:
    struct Slot {
        std::uint32_t tag = 0;
        int id = -1;
    };

    static std::uint32_t tagOf(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

    /// The slot holding the name, or the empty slot where it would go.
    [[nodiscard]] std::size_t slotOf(QStringView name, std::uint64_t hash) const
    {
        const std::size_t mask = slots_.size() - 1;
        const std::uint32_t tag = tagOf(hash);
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot &slot = slots_[i];
            if (slot.id < 0 || (slot.tag == tag && names_[static_cast<std::size_t>(slot.id)] == name)) {
                return i;
            }
        }
    }

    void grow()
    {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const Slot &slot : old) {
            if (slot.id < 0) {
                continue;
            }
            std::size_t i = nameHash(names_[static_cast<std::size_t>(slot.id)]) & mask;
            while (slots_[i].id >= 0) {
                i = (i + 1) & mask;
            }
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::vector<QStringView> names_;
};

/// The names that stand in some group's member list, as ids (flags by id).
std::vector<bool> referencedNamesOf(const QList<ProxyGroup> &groups, NameIds &ids)
{
    std::vector<bool> referenced;
    for (const ProxyGroup &group : groups) {
        if (!group.proxies) {
            continue;
        }
        for (const QString &name : *group.proxies) {
            const auto id = static_cast<std::size_t>(ids.idOf(name));
            if (id >= referenced.size()) {
                referenced.resize(id + 1, false);
            }
            referenced[id] = true;
        }
    }
    return referenced;
}

bool isReferenced(const std::vector<bool> &referenced, int id)
{
    return id >= 0 && static_cast<std::size_t>(id) < referenced.size() && referenced[id];
}

/// A group that takes in every proxy without narrowing the set reaches
/// every dialing proxy.
bool takesInEveryProxy(const ProxyGroup &group)
{
    const auto blank = [](const std::optional<QString> &text) { return !text || text->isEmpty(); };
    return group.includeAllProxies.value_or(false) && blank(group.filter) && blank(group.excludeFilter)
        && blank(group.excludeType);
}

/// @brief Int keys in insertion order; putting a key again replaces its
/// value where it stands.
template <typename V> class OrderedIdMap {
public:
    void put(int key, V value)
    {
        const auto k = static_cast<std::size_t>(key);
        if (k >= positions_.size()) {
            positions_.resize(k + 1, -1);
        }
        if (positions_[k] >= 0) {
            entries_[positions_[k]].second = std::move(value);
            return;
        }
        positions_[k] = static_cast<int>(entries_.size());
        entries_.emplace_back(key, std::move(value));
    }
    [[nodiscard]] const V *find(int key) const
    {
        const auto k = static_cast<std::size_t>(key);
        return key < 0 || k >= positions_.size() || positions_[k] < 0 ? nullptr : &entries_[positions_[k]].second;
    }
    [[nodiscard]] const std::vector<std::pair<int, V>> &entries() const { return entries_; }

private:
    std::vector<std::pair<int, V>> entries_;
    std::vector<int> positions_;
};

/// Dialing proxy to its target, both as name ids.
using DialerIds = OrderedIdMap<int>;

/// @brief The graph a dialer link may loop through: each dialing proxy
/// points at its target, each group at its members (and, when it takes in
/// every proxy, at every dialing proxy). `dialers` holds only listed proxies.
struct DialerGraph {
    DialerGraph(const QList<ProxyGroup> &groups, const DialerIds &dialers, NameIds &ids)
    {
        for (const auto &[proxy, target] : dialers.entries()) {
            edges.put(proxy, std::vector<int>{target});
        }
        for (const ProxyGroup &group : groups) {
            std::vector<int> successors;
            if (group.proxies) {
                successors.reserve(group.proxies->size());
                for (const QString &name : *group.proxies) {
                    successors.push_back(ids.idOf(name));
                }
            }
            if (takesInEveryProxy(group)) {
                for (const auto &[proxy, target] : dialers.entries()) {
                    successors.push_back(proxy);
                }
            }
            edges.put(ids.idOf(group.name), std::move(successors));
        }
    }

    OrderedIdMap<std::vector<int>> edges;
};

} // namespace

std::vector<int> componentsOf(const std::vector<std::vector<int>> &adjacency)
{
    // Tarjan's method with an explicit call stack: a recursive visit goes as
    // deep as the longest path, and a long chain of nested groups would
    // overflow the thread's stack. The order of visits, and so the
    // numbering, is the recursive one.
    const int n = static_cast<int>(adjacency.size());
    constexpr int none = -1;
    std::vector<int> visit(n, none);
    std::vector<int> low(n, 0);
    std::vector<int> component(n, none);
    std::vector<int> stack;
    struct Frame {
        int node;
        std::size_t next;
    };
    std::vector<Frame> calls;
    int visitCounter = 0;
    int componentCounter = 0;

    const auto enter = [&](int v) {
        visit[v] = visitCounter;
        low[v] = visitCounter;
        ++visitCounter;
        stack.push_back(v);
        calls.push_back({v, 0});
    };

    for (int root = 0; root < n; ++root) {
        if (visit[root] != none) {
            continue;
        }
        enter(root);
        while (!calls.empty()) {
            const int v = calls.back().node;
            const std::vector<int> &successors = adjacency[v];
            if (calls.back().next < successors.size()) {
                const int w = successors[calls.back().next++];
                if (visit[w] == none) {
                    enter(w);
                } else if (component[w] == none) {
                    low[v] = std::min(low[v], visit[w]);
                }
                continue;
            }
            if (low[v] == visit[v]) {
                int w = none;
                do {
                    w = stack.back();
                    stack.pop_back();
                    component[w] = componentCounter;
                } while (w != v);
                ++componentCounter;
            }
            calls.pop_back();
            if (!calls.empty()) {
                const int parent = calls.back().node;
                low[parent] = std::min(low[parent], low[v]);
            }
        }
    }
    return component;
}

namespace {

/// Marks the detached links (positions in `links`) whose proxy their target
/// reaches: one bit set of those links per component, each component taking
/// in the sets of the components it points at. Components complete after
/// everything they reach, so by the time c is merged every set it takes in
/// is final.
void markDetachedLoops(const std::vector<std::vector<int>> &adjacency, const std::vector<int> &component,
    const std::vector<int> &nodeOf, const std::vector<std::pair<int, int>> &links,
    const std::vector<std::size_t> &detached, std::vector<bool> &looping)
{
    const int componentCount = *std::max_element(component.begin(), component.end()) + 1;
    const std::size_t words = (detached.size() + 31) / 32;
    std::vector<std::uint32_t> reach(static_cast<std::size_t>(componentCount) * words, 0);
    const auto setOf = [&reach, words](int c) { return reach.data() + static_cast<std::size_t>(c) * words; };
    const auto bit = [](std::size_t k) { return std::uint32_t(1) << (k % 32); };

    for (std::size_t k = 0; k < detached.size(); ++k) {
        setOf(component[nodeOf[links[detached[k]].first]])[k / 32] |= bit(k);
    }
    std::vector<std::vector<int>> members(static_cast<std::size_t>(componentCount));
    for (int v = 0; v < static_cast<int>(component.size()); ++v) {
        members[component[v]].push_back(v);
    }
    for (int c = 0; c < componentCount; ++c) {
        std::uint32_t *into = setOf(c);
        for (const int v : members[c]) {
            for (const int w : adjacency[v]) {
                const int d = component[w];
                if (d == c) {
                    continue;
                }
                const std::uint32_t *from = setOf(d);
                for (std::size_t i = 0; i < words; ++i) {
                    into[i] |= from[i];
                }
            }
        }
    }
    for (std::size_t k = 0; k < detached.size(); ++k) {
        const auto [proxy, target] = links[detached[k]];
        const int node = nodeOf[target];
        if (node >= 0 && (setOf(component[node])[k / 32] & bit(k))) {
            looping[proxy] = true;
        }
    }
}

/// The dialing proxies (name ids) whose link closes a loop.
std::vector<bool> dialLoopsOf(const QList<ProxyGroup> &groups, const DialerIds &dialers, NameIds &ids)
{
    std::vector<bool> looping(static_cast<std::size_t>(ids.size()), false);
    const std::vector<std::pair<int, int>> &links = dialers.entries();
    if (links.empty()) {
        return looping;
    }
    const DialerGraph graph(groups, dialers, ids);

    // Nodes numbered in order of first appearance along the entries, each
    // entry's successors collected in the same pass (a name keys one entry).
    std::vector<int> nodeOf(static_cast<std::size_t>(ids.size()), -1);
    std::vector<std::vector<int>> adjacency;
    adjacency.reserve(nodeOf.size());
    const auto numberOf = [&nodeOf, &adjacency](int id) {
        int &node = nodeOf[static_cast<std::size_t>(id)];
        if (node < 0) {
            node = static_cast<int>(adjacency.size());
            adjacency.emplace_back();
        }
        return node;
    };
    for (const auto &[name, successors] : graph.edges.entries()) {
        const int node = numberOf(name);
        std::vector<int> out;
        out.reserve(successors.size());
        for (const int successor : successors) {
            out.push_back(numberOf(successor));
        }
        adjacency[node] = std::move(out);
    }

    const std::vector<int> component = componentsOf(adjacency);

    // A link whose edge is still in the graph closes a loop exactly when its
    // target lies in its proxy's component. A group named like a dialing
    // proxy replaces that proxy's edge; only those detached links need a
    // reachability pass, over bit sets as wide as their number.
    std::vector<std::size_t> detached;
    for (std::size_t j = 0; j < links.size(); ++j) {
        const auto [proxy, target] = links[j];
        if (target == proxy) {
            looping[proxy] = true;
            continue;
        }
        const std::vector<int> *edge = graph.edges.find(proxy);
        if (edge == nullptr || edge->size() != 1 || edge->front() != target) {
            detached.push_back(j);
            continue;
        }
        if (component[nodeOf[target]] == component[nodeOf[proxy]]) {
            looping[proxy] = true;
        }
    }
    if (!detached.empty()) {
        markDetachedLoops(adjacency, component, nodeOf, links, detached, looping);
    }
    return looping;
}

} // namespace

QSet<QString> DialLoops::of(const QList<ProxyGroup> &groups, const DialerMap &dialerMap)
{
    NameIds ids(static_cast<std::size_t>(dialerMap.size()) * 2 + 64);
    const std::vector<bool> referenced = referencedNamesOf(groups, ids);
    DialerIds dialers;
    for (const auto &[proxy, target] : dialerMap) {
        const int id = ids.find(proxy);
        if (isReferenced(referenced, id)) {
            dialers.put(id, ids.idOf(target));
        }
    }
    const std::vector<bool> looping = dialLoopsOf(groups, dialers, ids);
    QSet<QString> names;
    for (const auto &[proxy, target] : dialerMap) {
        const int id = ids.find(proxy);
        if (id >= 0 && static_cast<std::size_t>(id) < looping.size() && looping[id]) {
            names.insert(proxy);
        }
    }
    return names;
}

Json appProxiesPayload(
    const QList<CustomProxy> &proxies, const ProxyDialerLinks &dialers, const QList<ProxyGroup> &groups)
{
    NameIds ids(static_cast<std::size_t>(proxies.size() + dialers.size()) + 64);
    const std::vector<bool> referenced = referencedNamesOf(groups, ids);
    QHash<std::int64_t, qsizetype> linkOfProxy;
    linkOfProxy.reserve(dialers.size());
    for (qsizetype i = 0; i < dialers.size(); ++i) {
        linkOfProxy.insert(dialers[i].first, i);
    }

    // Names are read once; the table's views point into this list.
    QStringList names;
    names.reserve(proxies.size());
    std::vector<int> nameIds;
    nameIds.reserve(static_cast<std::size_t>(proxies.size()));
    DialerIds dialerMap;
    for (const CustomProxy &proxy : proxies) {
        names.append(proxyNameOf(proxy.definition));
        const int id = ids.find(names.last());
        nameIds.push_back(isReferenced(referenced, id) ? id : -1);
        if (nameIds.back() < 0) {
            continue;
        }
        const auto link = linkOfProxy.constFind(proxy.id);
        if (link != linkOfProxy.cend()) {
            dialerMap.put(id, ids.idOf(dialers[*link].second));
        }
    }
    const std::vector<bool> looping = dialLoopsOf(groups, dialerMap, ids);

    Json payload = Json::array();
    for (qsizetype i = 0; i < proxies.size(); ++i) {
        const int id = nameIds[static_cast<std::size_t>(i)];
        if (id < 0) {
            continue;
        }
        Json definition = proxies[i].definition;
        if (!definition.is_object()) {
            payload.push_back(std::move(definition));
            continue;
        }
        const int *target = dialerMap.find(id);
        const bool loops = static_cast<std::size_t>(id) < looping.size() && looping[id];
        if (target && !loops) {
            definition[dialerProxyKey] = ids.nameOf(*target);
        } else {
            definition.erase(dialerProxyKey);
            if (target) {
                commonPrint.log(QStringLiteral("Dropped the dialer of ") + names[i] + QStringLiteral(": ")
                    + ids.nameOf(*target) + QStringLiteral(" leads back to it"));
            }
        }
        payload.push_back(std::move(definition));
    }
    return payload;
}

} // namespace tovrin
