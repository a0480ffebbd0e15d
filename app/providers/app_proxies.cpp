#include "providers/app_proxies.h"

#include "base/common_print.h"
#include "base/number_text.h"

#include <QHash>

#include <algorithm>
#include <cstdint>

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

/// Every name that stands in some group's member list.
QSet<QString> referencedNamesOf(const QList<ProxyGroup> &groups)
{
    QSet<QString> names;
    for (const ProxyGroup &group : groups) {
        if (group.proxies) {
            for (const QString &name : *group.proxies) {
                names.insert(name);
            }
        }
    }
    return names;
}

/// A group that takes in every proxy without narrowing the set reaches
/// every dialing proxy.
bool takesInEveryProxy(const ProxyGroup &group)
{
    const auto blank = [](const std::optional<QString> &text) { return !text || text->isEmpty(); };
    return group.includeAllProxies.value_or(false) && blank(group.filter) && blank(group.excludeFilter)
        && blank(group.excludeType);
}

/// @brief Keys in insertion order; putting a key again replaces its value
/// where it stands.
template <typename V> class OrderedMap {
public:
    void put(const QString &key, V value)
    {
        const auto found = positions_.constFind(key);
        if (found != positions_.cend()) {
            entries_[*found].second = std::move(value);
            return;
        }
        positions_.insert(key, entries_.size());
        entries_.append({key, std::move(value)});
    }
    [[nodiscard]] const V *find(const QString &key) const
    {
        const auto found = positions_.constFind(key);
        return found == positions_.cend() ? nullptr : &entries_[*found].second;
    }
    [[nodiscard]] const QList<std::pair<QString, V>> &entries() const { return entries_; }

private:
    QList<std::pair<QString, V>> entries_;
    QHash<QString, qsizetype> positions_;
};

/// @brief The graph a dialer link may loop through: each dialing proxy
/// points at its target, each group at its members (and, when it takes in
/// every proxy, at every dialing proxy).
struct DialerGraph {
    DialerGraph(const QList<ProxyGroup> &groups, const DialerMap &dialerMap)
        : referenced(referencedNamesOf(groups))
    {
        for (const auto &[proxy, target] : dialerMap) {
            if (referenced.contains(proxy)) {
                dialers.put(proxy, target);
            }
        }
        for (const auto &[proxy, target] : dialers.entries()) {
            edges.put(proxy, QStringList{target});
        }
        for (const ProxyGroup &group : groups) {
            QStringList successors = group.proxies.value_or(QStringList());
            if (takesInEveryProxy(group)) {
                for (const auto &[proxy, target] : dialers.entries()) {
                    successors.append(proxy);
                }
            }
            edges.put(group.name, std::move(successors));
        }
    }

    QSet<QString> referenced;
    OrderedMap<QString> dialers;
    OrderedMap<QStringList> edges;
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

QSet<QString> DialLoops::of(const QList<ProxyGroup> &groups, const DialerMap &dialerMap)
{
    const DialerGraph graph(groups, dialerMap);
    const QList<std::pair<QString, QString>> &links = graph.dialers.entries();
    if (links.isEmpty()) {
        return {};
    }

    QHash<QString, int> numbers;
    const auto numberOf = [&numbers](const QString &name) {
        auto found = numbers.constFind(name);
        if (found == numbers.cend()) {
            found = numbers.insert(name, static_cast<int>(numbers.size()));
        }
        return *found;
    };
    for (const auto &[name, successors] : graph.edges.entries()) {
        numberOf(name);
        for (const QString &successor : successors) {
            numberOf(successor);
        }
    }
    std::vector<std::vector<int>> adjacency(numbers.size());
    for (const auto &[name, successors] : graph.edges.entries()) {
        std::vector<int> &out = adjacency[numbers.value(name)];
        out.reserve(out.size() + successors.size());
        for (const QString &successor : successors) {
            out.push_back(numbers.value(successor));
        }
    }

    const std::vector<int> component = componentsOf(adjacency);
    const int componentCount = component.empty() ? 0 : *std::max_element(component.begin(), component.end()) + 1;
    const std::size_t words = (static_cast<std::size_t>(links.size()) + 31) / 32;
    // One bit set of link numbers per component, in one block.
    std::vector<std::uint32_t> reach(static_cast<std::size_t>(componentCount) * words, 0);
    const auto setOf = [&reach, words](int c) { return reach.data() + static_cast<std::size_t>(c) * words; };

    for (qsizetype j = 0; j < links.size(); ++j) {
        const int c = component[numbers.value(links[j].first)];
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

    QSet<QString> looping;
    for (qsizetype j = 0; j < links.size(); ++j) {
        const auto &[proxy, target] = links[j];
        if (target == proxy) {
            looping.insert(proxy);
            continue;
        }
        const auto node = numbers.constFind(target);
        if (node == numbers.cend()) {
            continue;
        }
        if (setOf(component[*node])[j / 32] & (std::uint32_t(1) << (j % 32))) {
            looping.insert(proxy);
        }
    }
    return looping;
}

Json appProxiesPayload(
    const QList<CustomProxy> &proxies, const ProxyDialerLinks &dialers, const QList<ProxyGroup> &groups)
{
    const QSet<QString> referenced = referencedNamesOf(groups);
    QHash<std::int64_t, QString> targetOfId;
    for (const auto &[id, target] : dialers) {
        targetOfId.insert(id, target);
    }

    QStringList names;
    names.reserve(proxies.size());
    OrderedMap<QString> dialerMap;
    for (const CustomProxy &proxy : proxies) {
        names.append(proxyNameOf(proxy.definition));
        const QString &name = names.last();
        if (!referenced.contains(name)) {
            continue;
        }
        const auto target = targetOfId.constFind(proxy.id);
        if (target != targetOfId.cend()) {
            dialerMap.put(name, *target);
        }
    }
    const QSet<QString> looping = DialLoops::of(groups, dialerMap.entries());

    Json payload = Json::array();
    for (qsizetype i = 0; i < proxies.size(); ++i) {
        const QString &name = names[i];
        if (!referenced.contains(name)) {
            continue;
        }
        Json definition = proxies[i].definition;
        if (!definition.is_object()) {
            payload.push_back(std::move(definition));
            continue;
        }
        const QString *target = dialerMap.find(name);
        if (target && !looping.contains(name)) {
            definition[dialerProxyKey] = *target;
        } else {
            definition.erase(dialerProxyKey);
            if (target) {
                commonPrint.log(QStringLiteral("Dropped the dialer of ") + name + QStringLiteral(": ") + *target
                    + QStringLiteral(" leads back to it"));
            }
        }
        payload.push_back(std::move(definition));
    }
    return payload;
}

} // namespace tovrin
