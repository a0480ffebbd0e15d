#include "providers/app_proxies.h"

#include "base/common_print.h"
#include "base/number_text.h"

#include <QHash>
#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <unordered_map>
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
struct NameHash {
    std::size_t operator()(QStringView name) const noexcept
    {
        std::uint64_t hash = 14695981039346656037ULL;
        for (const QChar unit : name) {
            hash = (hash ^ unit.unicode()) * 1099511628211ULL;
        }
        return static_cast<std::size_t>(hash);
    }
};

/// @brief Every name of one call as a small number, so that the graph and
/// the maps work on numbers. The views point into the callers' lists,
/// which outlive the table.
class NameIds {
public:
    explicit NameIds(std::size_t expected)
    {
        ids_.reserve(expected);
        names_.reserve(expected);
    }

    int idOf(QStringView name)
    {
        const auto [entry, added] = ids_.try_emplace(name, static_cast<int>(ids_.size()));
        if (added) {
            names_.push_back(name);
        }
        return entry->second;
    }
    [[nodiscard]] QString nameOf(int id) const { return names_[static_cast<std::size_t>(id)].toString(); }
    /// The id, or -1 for a name not seen yet.
    [[nodiscard]] int find(QStringView name) const
    {
        const auto found = ids_.find(name);
        return found == ids_.end() ? -1 : found->second;
    }
    [[nodiscard]] int size() const { return static_cast<int>(ids_.size()); }

private:
    std::unordered_map<QStringView, int, NameHash> ids_;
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
    const int componentCount = component.empty() ? 0 : *std::max_element(component.begin(), component.end()) + 1;
    const std::size_t words = (links.size() + 31) / 32;
    // One bit set of link numbers per component, in one block.
    std::vector<std::uint32_t> reach(static_cast<std::size_t>(componentCount) * words, 0);
    const auto setOf = [&reach, words](int c) { return reach.data() + static_cast<std::size_t>(c) * words; };

    for (std::size_t j = 0; j < links.size(); ++j) {
        const int c = component[nodeOf[links[j].first]];
        setOf(c)[j / 32] |= std::uint32_t(1) << (j % 32);
    }

    std::vector<std::vector<int>> members(componentCount);
    for (int v = 0; v < static_cast<int>(component.size()); ++v) {
        members[component[v]].push_back(v);
    }
    // Components complete after everything they reach, so by the time c is
    // merged every set it takes in is final.
    for (int c = 0; c < componentCount; ++c) {
        std::uint32_t *into = setOf(c);
        for (const int v : members[c]) {
            for (const int w : adjacency[v]) {
                const int d = component[w];
                if (d == c) {
                    continue;
                }
                const std::uint32_t *from = setOf(d);
                for (std::size_t k = 0; k < words; ++k) {
                    into[k] |= from[k];
                }
            }
        }
    }

    for (std::size_t j = 0; j < links.size(); ++j) {
        const auto [proxy, target] = links[j];
        if (target == proxy) {
            looping[proxy] = true;
            continue;
        }
        const int node = nodeOf[target];
        if (node >= 0 && (setOf(component[node])[j / 32] & (std::uint32_t(1) << (j % 32)))) {
            looping[proxy] = true;
        }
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
