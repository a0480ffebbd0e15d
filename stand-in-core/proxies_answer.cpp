/*
 * Builds the answer that lists a configuration's proxies and groups, once as a JSON tree and once
 * as text appended straight to a string. Both forms read the same keys in the same order, add
 * DIRECT, REJECT and GLOBAL, and let a later definition of a name replace an earlier one. The text
 * form first collects names, types and flags in local vectors, then settles the order of the keys,
 * and only then writes. The two functions share the type words but not the layout, so a change to
 * a field, its order or its default has to be made in both.
 */
#include "proxies_answer.h"

#include <QStringList>

#include <string_view>
#include <unordered_map>
#include <vector>

namespace tovrin::standin {

namespace {

// The match is exact and case-sensitive: "url-test" gives "URLTest", while an empty or unlisted
// type gives "Selector".
QString groupTypeWord(const QString &configType)
{
    static const QHash<QString, QString> words{{"select", "Selector"}, {"url-test", "URLTest"},
        {"fallback", "Fallback"}, {"load-balance", "LoadBalance"}, {"relay", "Relay"}};
    return words.value(configType, QStringLiteral("Selector"));
}

// An unlisted type is kept with its first letter raised, so "ssh" gives "Ssh". An empty type,
// which is also what textOf makes of a non-string, gives "Unknown".
QString proxyTypeWord(const QString &configType)
{
    static const QHash<QString, QString> words{{"ss", "Shadowsocks"}, {"ssr", "ShadowsocksR"}, {"vmess", "Vmess"},
        {"vless", "Vless"}, {"trojan", "Trojan"}, {"socks5", "Socks5"}, {"http", "Http"}, {"hysteria2", "Hysteria2"},
        {"tuic", "Tuic"}, {"wireguard", "WireGuard"}, {"direct", "Direct"}};
    if (words.contains(configType)) {
        return words.value(configType);
    }
    return configType.isEmpty() ? QStringLiteral("Unknown") : configType.left(1).toUpper() + configType.mid(1);
}

// Compact, with non-ASCII text left as UTF-8. The replace handler puts U+FFFD in place of invalid
// bytes, where the default handler would throw in the middle of an answer.
std::string dumpOf(const Json &value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool isAscii(std::string_view text)
{
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would never compare as >= 0x80
        // without the cast.
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

/// What a name becomes on its way through QString: the same bytes, with any
/// invalid UTF-8 replaced. Names are nearly always ASCII, which passes as is.
std::string nameOf(const Json &value)
{
    // textOf also gives "" for a non-string, so both forms of the answer use the same key.
    if (!value.is_string()) {
        return {};
    }
    const auto &bytes = value.get_ref<const std::string &>();
    return isAscii(bytes) ? bytes : QString::fromStdString(bytes).toStdString();
}

/// A JSON string, escaped as the serialiser does. Text that needs no escape
/// (nearly every name) is copied; anything else goes through the serialiser.
void appendString(std::string &out, std::string_view text)
{
    // The scan finishes before anything is written, so turning to the serialiser can't leave half
    // a string in out. One quote or control character sends the whole text there, not just the
    // rest of it.
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\') {
            out += dumpOf(Json(std::string(text)));
            return;
        }
    }
    out += '"';
    out += text;
    out += '"';
}

void appendString(std::string &out, const QString &text)
{
    appendString(out, text.toStdString());
}

/// Any value; strings and lists of them (a group's members) without the
/// serialiser's per-value set-up.
void appendValue(std::string &out, const Json &value)
{
    // Lists recurse: ["A",["B",7]] takes the quick path for both strings and needs the serialiser
    // only for 7. Objects go to the serialiser whole.
    if (value.is_string()) {
        appendString(out, value.get_ref<const std::string &>());
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const Json &item : value) {
            if (!first) {
                out += ',';
            }
            first = false;
            appendValue(out, item);
        }
        out += ']';
    } else {
        out += dumpOf(value);
    }
}

const char *boolText(bool value)
{
    return value ? "true" : "false";
}

} // namespace

QString textOf(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

Json proxiesAnswer(const Json &config, const QHash<QString, QString> &selected)
{
    Json proxies = Json::object();
    Json all = Json::array();
    QStringList everything;
    // These two are set first, so they lead the object. A configured proxy or group of the same
    // name replaces the content of the entry but not its place.
    proxies["DIRECT"] = Json{{"name", "DIRECT"}, {"type", "Direct"}, {"udp", true}, {"history", Json::array()}};
    proxies["REJECT"] = Json{{"name", "REJECT"}, {"type", "Reject"}, {"udp", true}, {"history", Json::array()}};
    if (const auto list = config.find("proxies"); list != config.end() && list->is_array()) {
        for (const Json &proxy : *list) {
            const QString name = textOf(proxy["name"]);
            proxies[name.toStdString()] = Json{{"name", name}, {"type", proxyTypeWord(textOf(proxy["type"]))},
                {"udp", proxy.value("udp", false)}, {"history", Json::array()}};
            // Repeats are kept here: proxies A, B, A give one A entry in the object but two in the
            // name lists.
            everything.append(name);
        }
    }
    QStringList groupNames;
    if (const auto list = config.find("proxy-groups"); list != config.end() && list->is_array()) {
        for (const Json &group : *list) {
            const QString name = textOf(group["name"]);
            Json members = Json::array();
            if (group.contains("proxies") && group["proxies"].is_array()) {
                members = group["proxies"];
            }
            const QString first = members.empty() ? QString() : textOf(members[0]);
            // A stored pick wins without being checked against the members. With no pick the first
            // member is current, and a group without members gets "".
            const QString now = selected.value(name, first);
            Json entry{{"name", name}, {"type", groupTypeWord(textOf(group["type"]))}, {"now", now}, {"all", members},
                {"hidden", group.value("hidden", false)}, {"history", Json::array()}};
            if (group.contains("url")) {
                entry["testUrl"] = group["url"];
            }
            if (group.contains("icon")) {
                entry["icon"] = group["icon"];
            }
            proxies[name.toStdString()] = entry;
            groupNames.append(name);
        }
    }
    Json globalMembers = Json::array({"DIRECT", "REJECT"});
    for (const QString &name : groupNames + everything) {
        globalMembers.push_back(name);
    }
    // Assigned after both loops, so this selector replaces a configured entry named GLOBAL.
    proxies["GLOBAL"] = Json{{"name", "GLOBAL"}, {"type", "Selector"},
        {"now", selected.value(QStringLiteral("GLOBAL"), QStringLiteral("DIRECT"))}, {"all", globalMembers},
        {"hidden", false}, {"history", Json::array()}};
    // Here DIRECT and REJECT follow the groups, whereas among GLOBAL's own members they come
    // first. The text form has to keep both orders.
    all.push_back("GLOBAL");
    for (const QString &name : groupNames) {
        all.push_back(name);
    }
    all.push_back("DIRECT");
    all.push_back("REJECT");
    for (const QString &name : everything) {
        all.push_back(name);
    }
    return Json{{"proxies", proxies}, {"all", all}};
}

void appendProxiesAnswerText(std::string &out, const Json &config, const QHash<QString, QString> &selected)
{
    // Everything is read in the order the tree above reads it, so a bad
    // value fails with the same error.
    struct Proxy {
        std::string name;
        // Points into typeWords, whose elements stay where they are when the map grows, so proxies
        // of one type share a single word.
        const std::string *type;
        bool udp;
    };
    struct Group {
        std::string name;
        std::string now;
        std::string type;
        bool hidden;
        // Borrowed from config, which must stay alive and unchanged until the writing is done.
        const Json *source;
    };
    std::vector<Proxy> proxies;
    std::unordered_map<std::string, std::string> typeWords;
    if (const auto list = config.find("proxies"); list != config.end() && list->is_array()) {
        proxies.reserve(list->size());
        for (const Json &proxy : *list) {
            std::string name = nameOf(proxy["name"]);
            const Json &type = proxy["type"];
            // Non-string types share the "" key. Each distinct key goes through proxyTypeWord
            // once, however many proxies use it.
            const std::string key = type.is_string() ? type.get<std::string>() : std::string();
            auto word = typeWords.find(key);
            if (word == typeWords.end()) {
                word = typeWords.emplace(key, proxyTypeWord(textOf(type)).toStdString()).first;
            }
            // value() throws when udp is present but not a boolean. Such reads all come before the
            // first append, so out is unchanged if one fails.
            proxies.push_back(Proxy{std::move(name), &word->second, proxy.value("udp", false)});
        }
    }
    std::vector<Group> groups;
    if (const auto list = config.find("proxy-groups"); list != config.end() && list->is_array()) {
        groups.reserve(list->size());
        for (const Json &group : *list) {
            const QString name = textOf(group["name"]);
            const bool listed = group.contains("proxies") && group["proxies"].is_array();
            // The checks come before the index, which is valid only on a non-empty array.
            const QString first = !listed || group["proxies"].empty() ? QString() : textOf(group["proxies"][0]);
            // Braced initialisers are evaluated left to right, and the fields that can throw rely
            // on this to fail in the same order as in the tree.
            groups.push_back(Group{name.toStdString(), selected.value(name, first).toStdString(),
                groupTypeWord(textOf(group["type"])).toStdString(), group.value("hidden", false), &group});
        }
    }

    // The object's keys: first place of each name, last definition.
    enum class Kind { direct, reject, proxy, group, global };
    struct Entry {
        std::string_view key;
        Kind kind;
        std::size_t index;
    };
    // The keys are views into the names held by proxies and groups. Both vectors are complete by
    // now; growing them later could move the strings and leave the views dangling.
    std::vector<Entry> entries;
    entries.reserve(3 + proxies.size() + groups.size());
    std::unordered_map<std::string_view, std::size_t> positions;
    positions.reserve(entries.capacity());
    // Proxies A, B, A give DIRECT 0, REJECT 1, A 2, B 3; the second A adds no entry but points the
    // one at position 2 to proxy index 2.
    const auto define = [&](std::string_view key, Kind kind, std::size_t index) {
        const auto [it, added] = positions.emplace(key, entries.size());
        if (added) {
            entries.push_back(Entry{key, kind, index});
        } else {
            entries[it->second].kind = kind;
            entries[it->second].index = index;
        }
    };
    define("DIRECT", Kind::direct, 0);
    define("REJECT", Kind::reject, 0);
    for (std::size_t i = 0; i < proxies.size(); ++i) {
        define(proxies[i].name, Kind::proxy, i);
    }
    for (std::size_t i = 0; i < groups.size(); ++i) {
        define(groups[i].name, Kind::group, i);
    }
    // Defined last so that it takes over the entry of a proxy or group named GLOBAL.
    define("GLOBAL", Kind::global, 0);

    // Writes a comma before each name, so the list must already hold an element. It walks the
    // vectors rather than entries, which keeps repeated names.
    const auto appendNames = [&out](const auto &list) {
        for (const auto &item : list) {
            out += ',';
            appendString(out, item.name);
        }
    };
    // Only an estimate to limit regrowth: 1000 proxies and no groups give 64 + 1003 * 96 + 1000 *
    // 40 = 136352 bytes. Longer text still fits, at the cost of a reallocation.
    out.reserve(out.size() + 64 + entries.size() * 96 + proxies.size() * 40);
    out += R"({"proxies":{)";
    bool firstEntry = true;
    for (const Entry &entry : entries) {
        if (!firstEntry) {
            out += ',';
        }
        firstEntry = false;
        appendString(out, entry.key);
        out += ':';
        switch (entry.kind) {
        case Kind::direct:
            out += R"({"name":"DIRECT","type":"Direct","udp":true,"history":[]})";
            break;
        case Kind::reject:
            out += R"({"name":"REJECT","type":"Reject","udp":true,"history":[]})";
            break;
        case Kind::proxy: {
            const Proxy &proxy = proxies[entry.index];
            // The fields follow the order of the initialisers in proxiesAnswer, which the matching
            // text depends on.
            out += R"({"name":)";
            appendString(out, proxy.name);
            out += R"(,"type":)";
            appendString(out, *proxy.type);
            out += R"(,"udp":)";
            out += boolText(proxy.udp);
            out += R"(,"history":[]})";
            break;
        }
        case Kind::group: {
            const Group &group = groups[entry.index];
            const Json &source = *group.source;
            out += R"({"name":)";
            appendString(out, group.name);
            out += R"(,"type":)";
            appendString(out, group.type);
            out += R"(,"now":)";
            appendString(out, group.now);
            out += R"(,"all":)";
            // The same test as in the reading loop, so a group whose members aren't a list gets []
            // along with an empty default pick.
            if (source.contains("proxies") && source["proxies"].is_array()) {
                appendValue(out, source["proxies"]);
            } else {
                out += "[]";
            }
            out += R"(,"hidden":)";
            out += boolText(group.hidden);
            out += R"(,"history":[])";
            // url and icon are copied with whatever type they have, and the field is left out when
            // the key is absent.
            if (source.contains("url")) {
                out += R"(,"testUrl":)";
                appendValue(out, source["url"]);
            }
            if (source.contains("icon")) {
                out += R"(,"icon":)";
                appendValue(out, source["icon"]);
            }
            out += '}';
            break;
        }
        case Kind::global:
            out += R"({"name":"GLOBAL","type":"Selector","now":)";
            appendString(out, selected.value(QStringLiteral("GLOBAL"), QStringLiteral("DIRECT")));
            out += R"(,"all":["DIRECT","REJECT")";
            appendNames(groups);
            appendNames(proxies);
            out += R"(],"hidden":false,"history":[]})";
            break;
        }
    }
    out += R"(},"all":["GLOBAL")";
    appendNames(groups);
    out += R"(,"DIRECT","REJECT")";
    appendNames(proxies);
    out += "]}";
}

} // namespace tovrin::standin
