/*
 * Turns a profile's starting map and the app's settings into the core's final configuration: YAML
 * bytes, their MD5 and a few entry counts. configBuildInputsOf() flattens the state into plain
 * inputs, and CoreConfigBuild::run() then rewrites one Json map section by section. The order of
 * those steps matters, because later ones read or overwrite what earlier ones left: system DNS and
 * safe mode, for example, act on the DNS section after its merges. The task variants run the same
 * synchronous code on the worker pool and await the result.
 */
#include "common/config/config_builder.h"

#include "base/number_cast.h"
#include "base/string_ext.h"
#include "base/worker_pool.h"
#include "base/yaml_writer.h"
#include "common/config/config_build_inputs.h"
#include "common/files/file_ext.h"
#include "models/rule.h"
#include "models/sniffer.h"
#include "models/tun.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

namespace tovrin {

namespace {

// A missing key or a value that is no list counts as 0, so an odd profile does not make counting
// fail.
std::int64_t listSize(const Json &config, const char *key)
{
    const auto it = config.find(key);
    return it != config.end() && it->is_array() ? static_cast<std::int64_t>(it->size()) : 0;
}

Json toJson(const QString &text)
{
    return Json(text.toStdString());
}

Json toJson(const QStringList &texts)
{
    Json list = Json::array();
    for (const QString &text : texts) {
        list.push_back(text.toStdString());
    }
    return list;
}

// A YAML key with no value reads as null, so a bare "hosts:" counts as absent here and does not
// raise a shape error.
bool isNonNull(const Json &map, const char *key)
{
    const auto it = map.find(key);
    return it != map.end() && !it->is_null();
}

/// A copy of the map under the key, or an empty map when it holds no map.
Json mapOrEmpty(const Json &config, const char *key)
{
    const auto it = config.find(key);
    return it != config.end() && it->is_object() ? *it : Json::object();
}

// For a starting map of the wrong shape; a merge function the caller left out raises
// std::logic_error instead.
[[noreturn]] void shapeError(const std::string &what)
{
    throw std::runtime_error(what);
}

/// The text form of a port entry: 443 becomes "443"; texts stay as they are.
Json portText(const Json &port)
{
    if (port.is_string()) {
        return port;
    }
    if (port.is_number_float()) {
        // .nan, .inf and 1e19 reach here from a profile: only a whole number
        // inside the integer range is written without its fraction.
        const double value = port.get<double>();
        // The bound lies just under the largest 64-bit integer, about 9.223e18, so the cast stays
        // in range. 443.0 gives "443", while 443.5 goes to dump() and keeps its fraction.
        if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 9.2e18) {
            return Json(std::to_string(truncateSaturating<std::int64_t>(value)));
        }
    }
    return Json(port.dump());
}

// Keeps a reference to the inputs, which must outlive the build, and edits config_ in place. Meant
// for one run(): a second could put the added rules in front of a list that already holds them.
class CoreConfigBuild {
public:
    // A starting value that is no map is replaced by an empty one, because the steps below write
    // by key and an array or a text would throw on that.
    CoreConfigBuild(const ConfigBuildInputs &inputs, Json rawConfig)
        : in_(inputs)
        , config_(rawConfig.is_object() ? std::move(rawConfig) : Json::object())
    {
    }

    MakeRealProfileResult run()
    {
        controller();
        ports();
        tun();
        geodata();
        sniffer();
        if (!isNonNull(config_, "profile")) {
            config_["profile"] = Json::object();
        }
        // The profile's providers get their confined paths before others are injected. In the
        // other order confineProviders() would rewrite the paths of the injected ones too.
        confineProviders("proxy-providers", "proxies");
        confineProviders("rule-providers", "rules");
        injectUnconfinedProviders("proxy-providers", in_.injectedProxyProviders);
        injectUnconfinedProviders("rule-providers", in_.injectedRuleProviders);
        Json &profile = config_["profile"];
        if (!profile.is_object()) {
            shapeError("\"profile\" is not a map");
        }
        profile["store-selected"] = false;
        config_["geox-url"] = in_.geoxUrl;
        // Trimming is for the test alone: a blank text falls back to defaultUA, but any other is
        // written with its outer spaces kept.
        const bool hasUa = in_.globalUa && !in_.globalUa->trimmed().isEmpty();
        config_["global-ua"] = toJson(hasUa ? *in_.globalUa : in_.defaultUA);
        hosts();
        dns();
        ntp();
        appendSystemDns();
        safeMode();
        // rules() may move the lines out of config_, so nothing should read config_["rules"]
        // between this call and the assignment below.
        Json ruleLines = rules();
        if (!in_.proxyGroupDefinitions.isEmpty()) {
            Json groups = Json::array();
            for (const Json &group : in_.proxyGroupDefinitions) {
                groups.push_back(group);
            }
            config_["proxy-groups"] = std::move(groups);
        }
        config_["rules"] = std::move(ruleLines);

        MakeRealProfileResult result;
        result.yaml = writeYaml(config_);
        // The digest covers exactly the bytes returned, and the counts come from the same finished
        // map, so all three results describe one configuration.
        result.md5 = StringExtension::toMd5(result.yaml);
        result.counts = configCountsOf(config_);
        return result;
    }

private:
    void controller()
    {
        // The address is written only with a secret set and safe mode off. Otherwise it goes out
        // empty, which also replaces an address the profile brought along.
        const bool controllerOn = !in_.safeMode && !in_.secret.isEmpty();
        config_["external-controller"] = toJson(controllerOn ? in_.externalController : QString());
        config_["secret"] = toJson(in_.secret);
        // Overwrites the profile's own TLS, socket and pipe addresses, so they do not reach the
        // output.
        config_["external-controller-tls"] = "";
        config_["external-controller-unix"] = "";
        config_["external-controller-pipe"] = "";
        // The core refuses an inbound interface list written with spaces.
        if (const auto it = config_.find("iptables"); it != config_.end() && it->is_object()) {
            // One space anywhere, as in "eth0, eth1", swaps the whole section for a disabled one,
            // while "eth0,eth1" leaves it as it is.
            const auto inbound = it->find("inbound-interface");
            if (inbound != it->end() && inbound->is_string()
                && inbound->get_ref<const std::string &>().find(' ') != std::string::npos) {
                *it = Json{{"enable", false}};
            }
        }
        config_["external-ui"] = "";
        switch (in_.interfaceNameMode) {
        case InterfaceNameMode::clear:
            config_["interface-name"] = "";
            break;
        // Keeps the profile's own "interface-name", or its absence.
        case InterfaceNameMode::follow:
            break;
        case InterfaceNameMode::custom:
            config_["interface-name"] = toJson(in_.interfaceName);
            break;
        }
        config_["external-ui-url"] = "";
        config_["tcp-concurrent"] = in_.tcpConcurrent;
        config_["unified-delay"] = in_.unifiedDelay;
        config_["ipv6"] = in_.ipv6;
        config_["log-level"] = toJson(in_.logLevel);
    }

    void ports()
    {
        // Fixes the place of both keys; their values follow with the others.
        config_["port"] = 0;
        config_["socks-port"] = 0;
        config_["keep-alive-interval"] = in_.keepAliveInterval;
        config_["keep-alive-idle"] = in_.keepAliveIdle;
        config_["disable-keep-alive"] = in_.disableKeepAlive;
        config_["routing-mark"] = in_.routingMark;
        config_["mixed-port"] = in_.mixedPort;
        config_["port"] = in_.port;
        config_["socks-port"] = in_.socksPort;
        config_["redir-port"] = in_.redirPort;
        config_["tproxy-port"] = in_.tproxyPort;
        config_["find-process-mode"] = toJson(in_.findProcessMode);
        config_["allow-lan"] = in_.allowLan;
        config_["authentication"] = toJson(in_.authentication);
        // Replaces any prefixes the profile would exempt from authentication.
        config_["skip-auth-prefixes"] = Json::array();
        config_["mode"] = toJson(in_.mode);
    }

    void tun()
    {
        // Three layers, the later winning: the profile's section, the overrides, the patch. The
        // overlay is one level deep, so an override's list replaces the profile's list and is not
        // joined to it.
        Json tun = mapOrEmpty(config_, "tun");
        // Written before the overrides, so an override can replace it; "auto-detect-interface"
        // comes after them and stays true whatever they say.
        tun["dns-hijack"] = Json::array({"any:53"});
        for (auto it = in_.tunOverride.begin(); it != in_.tunOverride.end(); ++it) {
            tun[it.key()] = it.value();
        }
        // Enable, device, stack and auto-route always come from the patch.
        for (auto it = in_.tunCore.begin(); it != in_.tunCore.end(); ++it) {
            tun[it.key()] = it.value();
        }
        tun["auto-detect-interface"] = true;
        // Extends the list the layers above produced. Entries already present are not looked for,
        // so a block can appear twice; a value that is no list is replaced.
        if (in_.bypassPrivateRoute) {
            Json excluded = Json::array();
            if (const auto it = tun.find("route-exclude-address"); it != tun.end() && it->is_array()) {
                excluded = *it;
            }
            for (const QString &cidr : in_.privateRouteCidrs) {
                excluded.push_back(cidr.toStdString());
            }
            tun["route-exclude-address"] = std::move(excluded);
        }
        config_["tun"] = std::move(tun);
    }

    void geodata()
    {
        config_["geodata-loader"] = toJson(in_.geodataLoader);
        config_["geo-auto-update"] = in_.geoAutoUpdate;
        config_["geo-update-interval"] = in_.geoUpdateInterval;
    }

    void sniffer()
    {
        // The merge function is needed only when there is something to merge, whereas dns() asks
        // for its own on each build.
        if (!in_.snifferOverride.empty()) {
            if (!in_.mergeSniffer) {
                throw std::logic_error("no sniffer merge given");
            }
            config_["sniffer"] = in_.mergeSniffer(mapOrEmpty(config_, "sniffer"), in_.snifferOverride);
        }
        if (!isNonNull(config_, "sniffer")) {
            return;
        }
        Json &sniffer = config_["sniffer"];
        if (!sniffer.is_object()) {
            shapeError("\"sniffer\" is not a map");
        }
        if (!isNonNull(sniffer, "sniff")) {
            return;
        }
        Json &sniff = sniffer["sniff"];
        if (!sniff.is_object()) {
            shapeError("\"sniff\" is not a map");
        }
        // The core takes the ports as texts only ("443", "8000-9000").
        for (auto &[protocol, entry] : sniff.items()) {
            (void)protocol;
            if (!entry.is_object()) {
                continue;
            }
            const auto portsIt = entry.find("ports");
            if (portsIt == entry.end() || !portsIt->is_array()) {
                continue;
            }
            // For example, [80, 443.0, "8000-9000"] becomes ["80", "443", "8000-9000"]. The new
            // list is built aside, since the loop still reads the old one.
            Json texts = Json::array();
            for (const Json &port : *portsIt) {
                texts.push_back(portText(port));
            }
            *portsIt = std::move(texts);
        }
    }

    // Gives <profilesPath>/providers/<profileId>/<kind>/<digest of key>. The same key leads to the
    // same file on each build, so a provider already fetched is found again, and the id keeps
    // profiles apart.
    QString providerPath(const QString &kind, const QString &key) const
    {
        return QDir(in_.profilesPath)
            .filePath(QStringLiteral("providers/%1/%2/%3")
                          .arg(QString::number(in_.profileId), kind, StringExtension::toMd5(key.toUtf8())));
    }

    void confineProviders(const char *section, const QString &kind)
    {
        const auto sectionIt = config_.find(section);
        if (sectionIt == config_.end() || !sectionIt->is_object()) {
            return;
        }
        for (auto &[nameKey, definition] : sectionIt->items()) {
            if (!definition.is_object()) {
                continue;
            }
            const auto type = definition.find("type");
            // An inline provider carries its entries in the profile itself and needs no file, so
            // its definition is left untouched.
            if (type != definition.end() && type->is_string() && type->get_ref<const std::string &>() == "inline") {
                continue;
            }
            const QString name = QString::fromStdString(nameKey);
            const auto urlIt = definition.find("url");
            // A missing, non-text or empty URL counts as none. The digest is then taken from
            // section and name, as in "rule-providers/ads", and not from "ads@" plus the URL.
            const bool hasUrl
                = urlIt != definition.end() && urlIt->is_string() && !urlIt->get_ref<const std::string &>().empty();
            const QString url = hasUrl ? QString::fromStdString(urlIt->get_ref<const std::string &>()) : QString();
            // Named by a digest, so no name or URL the profile gives can lead
            // the file out of the profile's provider folder.
            const QString path = providerPath(
                kind, hasUrl ? name + QLatin1Char('@') + url : QString::fromLatin1(section) + QLatin1Char('/') + name);
            // The old name is a digest of the URL alone, so providers sharing a URL share one old
            // file. The first one handled moves it; the others find it gone and start without a
            // file.
            if (hasUrl) {
                migrateLegacyProviderFile(providerPath(kind, url), path);
            }
            // Replaces whatever path the profile gave, also for a provider without a URL.
            definition["path"] = path.toStdString();
        }
    }

    void injectUnconfinedProviders(const char *section, const Json &providers)
    {
        if (!providers.is_object() || providers.empty()) {
            return;
        }
        // Starts from the injected providers and lays the profile's entries over them, so on a
        // name clash the profile's definition wins. A section that is no map is dropped in favour
        // of the injected ones.
        Json merged = providers;
        if (const auto it = config_.find(section); it != config_.end() && it->is_object()) {
            for (auto entry = it->begin(); entry != it->end(); ++entry) {
                merged[entry.key()] = entry.value();
            }
        }
        config_[section] = std::move(merged);
    }

    void hosts()
    {
        if (!isNonNull(config_, "hosts")) {
            config_["hosts"] = Json::object();
        }
        // The shape check comes after this return because it matters only when entries have to be
        // written into the map.
        if (in_.hosts.isEmpty()) {
            return;
        }
        Json &hosts = config_["hosts"];
        if (!hosts.is_object()) {
            shapeError("\"hosts\" is not a map");
        }
        static const QRegularExpression separators(QStringLiteral("[, ;]+"));
        for (const auto &[name, value] : in_.hosts) {
            // Two or more pieces become a list, so "a, b;c" gives ["a", "b", "c"]; a single one
            // stays a plain text. An entry replaces the profile's entry of the same name.
            const QStringList pieces = value.split(separators, Qt::SkipEmptyParts);
            hosts[name.toStdString()] = pieces.size() >= 2 ? toJson(pieces) : toJson(value);
        }
    }

    void dns()
    {
        if (!in_.mergeDns) {
            throw std::logic_error("no DNS merge given");
        }
        Json dns = mapOrEmpty(config_, "dns");
        const auto enable = dns.find("enable");
        // Anything but a boolean true, the text "true" included, counts as off, and the built-in
        // section is then laid over the profile's. The user's overrides are merged after it, so
        // they win over both.
        if (enable == dns.end() || !enable->is_boolean() || !enable->get<bool>()) {
            dns = in_.mergeDns(dns, in_.fallbackDnsOverride);
        }
        dns = in_.mergeDns(dns, in_.dnsOverride);
        config_["dns"] = std::move(dns);
    }

    void ntp()
    {
        // Without overrides the profile's section stays as it is, whatever its shape. With them, a
        // section that is no map gives way to the override's keys alone.
        if (in_.ntpOverride.empty()) {
            return;
        }
        Json ntp = mapOrEmpty(config_, "ntp");
        for (auto it = in_.ntpOverride.begin(); it != in_.ntpOverride.end(); ++it) {
            ntp[it.key()] = it.value();
        }
        config_["ntp"] = std::move(ntp);
    }

    void appendSystemDns()
    {
        if (!in_.appendSystemDns) {
            return;
        }
        // Has to run after dns(): an overridden "nameserver" merged later could replace the list
        // and lose the entry added here.
        Json &dns = config_["dns"];
        Json servers = Json::array();
        if (const auto it = dns.find("nameserver"); it != dns.end() && it->is_array()) {
            servers = *it;
        }
        // An entry already present ends the step, so the system resolver is not listed twice and
        // the list keeps its order.
        for (const Json &server : servers) {
            if (server.is_string() && server.get_ref<const std::string &>() == "system://") {
                return;
            }
        }
        servers.push_back("system://");
        dns["nameserver"] = std::move(servers);
    }

    void safeMode()
    {
        if (!in_.safeMode) {
            return;
        }
        // Overwrites sections through which a profile could open further inbound services or
        // change the firewall, beyond the ports set earlier.
        config_["listeners"] = Json::array();
        config_["tunnels"] = Json::array();
        config_["ss-config"] = "";
        config_["vmess-config"] = "";
        config_["tuic-server"] = Json{{"enable", false}};
        config_["iptables"] = Json{{"enable", false}};
        // Relies on dns() having stored a map here. Run earlier, this blank could be undone by a
        // "listen" from the overrides.
        config_["dns"]["listen"] = "";
        // Comes after ntp() for the same reason, and touches the section only if there is one, so
        // safe mode does not create it.
        if (const auto it = config_.find("ntp"); it != config_.end() && it->is_object()) {
            (*it)["write-to-system"] = false;
        }
    }

    /// The profile's own rule lines, checked to be texts; null when it has none.
    Json *profileRules()
    {
        const auto it = config_.find("rules");
        if (it == config_.end() || it->is_null()) {
            return nullptr;
        }
        if (!it->is_array()) {
            shapeError("\"rules\" is not a list");
        }
        // All lines are checked before any is moved, so a bad one fails the build with its own
        // text in the message, and rules() can read each line as a string without checking again.
        for (const Json &line : *it) {
            if (!line.is_string()) {
                shapeError("a rule is not a text: " + line.dump());
            }
        }
        // Points into config_, so use it before the map is changed again.
        return &*it;
    }

    /// The final rule lines. The profile's own lines are moved, not copied:
    /// the result replaces them, and a large profile holds tens of thousands.
    Json rules()
    {
        // Returns before profileRules() is called, so a malformed "rules" in the starting map does
        // not fail a custom profile's build.
        if (!in_.ruleLines.isEmpty()) {
            return toJson(in_.ruleLines);
        }
        Json *own = profileRules();
        if (in_.addedRules.isEmpty()) {
            return own ? std::move(*own) : Json::array();
        }
        // An explicit matchTarget wins; otherwise the profile's last MATCH rule decides. That
        // search converts every own line, so it runs only if an added rule uses the placeholder,
        // and once is enough for all of them.
        std::optional<QString> target;
        if (in_.matchTarget && !in_.matchTarget->trimmed().isEmpty()) {
            target = in_.matchTarget->trimmed();
        } else if (own) {
            for (const AddedRuleLine &rule : in_.addedRules) {
                if (rule.usesPlaceholder) {
                    QStringList ownLines;
                    ownLines.reserve(static_cast<qsizetype>(own->size()));
                    for (const Json &line : *own) {
                        ownLines.append(QString::fromStdString(line.get_ref<const std::string &>()));
                    }
                    target = lastMatchTarget(ownLines);
                    break;
                }
            }
        }
        Json lines = Json::array();
        // Json has no reserve(), so the array inside it is used directly: 3 added and 20000 own
        // rules reserve room for 20003 at once.
        auto &list = lines.get_ref<Json::array_t &>();
        list.reserve(static_cast<std::size_t>(in_.addedRules.size()) + (own ? own->size() : 0));
        for (const AddedRuleLine &rule : in_.addedRules) {
            // With the target "Proxy", a rule aimed at MATCH is written as aimed at "Proxy". If no
            // target was found, the line goes out unchanged.
            const bool retarget = rule.usesPlaceholder && target && !target->isEmpty() && rule.withTarget;
            list.emplace_back((retarget ? rule.withTarget(*target) : rule.line).toStdString());
        }
        // The profile's lines go last because the core takes the first rule that matches: behind a
        // closing MATCH, the added rules would have no effect.
        if (own) {
            for (Json &line : *own) {
                list.push_back(std::move(line));
            }
        }
        return lines;
    }

    const ConfigBuildInputs &in_;
    Json config_;
};

} // namespace

ConfigCounts configCountsOf(const Json &config)
{
    if (!config.is_object()) {
        return {};
    }
    return {listSize(config, "proxy-groups"), listSize(config, "proxies"), listSize(config, "rules")};
}

// Searches from the end, so "MATCH,A" followed later by "MATCH,B" gives B. A MATCH without a
// target is passed over, and with none left the result is empty.
std::optional<QString> lastMatchTarget(const QStringList &lines)
{
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const Rule rule = Rule::parse(*it, 0);
        if (rule.ruleAction == RuleAction::MATCH && rule.ruleTarget && !rule.ruleTarget->isEmpty()) {
            return rule.ruleTarget;
        }
    }
    return std::nullopt;
}

QCoro::Task<QByteArray> encodeYamlTask(Json value)
{
    // The lambda owns the moved value, so the worker does not depend on the caller's copy staying
    // alive or unchanged.
    QFuture<QByteArray> encoded
        = QtConcurrent::run(&workerPool(), [value = std::move(value)] { return writeYaml(value); });
    co_return co_await encoded;
}

MakeRealProfileResult buildCoreConfig(ConfigBuildInputs inputs)
{
    // Taken out first, so the builder can own the map and move strings out of it while it reads
    // the other inputs through its const reference.
    Json rawConfig = std::move(inputs.rawConfig);
    return CoreConfigBuild(inputs, std::move(rawConfig)).run();
}

QCoro::Task<MakeRealProfileResult> buildCoreConfigTask(ConfigBuildInputs inputs)
{
    // Needs to be mutable: in a const lambda the captured inputs could not be moved on and the
    // large map would be copied.
    QFuture<MakeRealProfileResult> built = QtConcurrent::run(
        &workerPool(), [inputs = std::move(inputs)]() mutable { return buildCoreConfig(std::move(inputs)); });
    co_return co_await built;
}

ConfigBuildInputs configBuildInputsOf(MakeRealProfileState state)
{
    // Both refer into state, which stays valid because the moves below take other members of it:
    // the starting map and the injected providers.
    const PatchClashConfig &patch = state.realPatchConfig;
    const ProfileOverrides &overrides = state.overrides;
    ConfigBuildInputs in;
    in.profilesPath = state.profilesPath;
    in.profileId = state.profileId;
    in.rawConfig = std::move(state.rawConfig);

    in.externalController = toWord(patch.externalController);
    in.secret = patch.secret;
    in.interfaceNameMode = patch.interfaceNameMode;
    in.interfaceName = patch.interfaceName;
    in.tcpConcurrent = patch.tcpConcurrent;
    in.unifiedDelay = patch.unifiedDelay;
    in.ipv6 = patch.ipv6;
    in.logLevel = toCoreWord(patch.logLevel);
    in.keepAliveInterval = patch.keepAliveInterval;
    in.keepAliveIdle = patch.keepAliveIdle;
    in.disableKeepAlive = patch.disableKeepAlive;
    in.routingMark = patch.routingMark;
    in.mixedPort = patch.mixedPort;
    in.port = patch.port;
    in.socksPort = patch.socksPort;
    in.redirPort = patch.redirPort;
    in.tproxyPort = patch.tproxyPort;
    in.findProcessMode = toCoreWord(patch.findProcessMode);
    in.allowLan = patch.allowLan;
    in.mode = toCoreWord(patch.mode);
    in.tunCore = patch.tun.coreJson();
    in.geodataLoader = toCoreWord(patch.geodataLoader);
    in.geoAutoUpdate = patch.geoAutoUpdate;
    in.geoUpdateInterval = patch.geoUpdateInterval;
    in.geoxUrl = Json::object();
    for (const auto &[key, url] : geoXUrlRaw(patch.geoXUrl)) {
        in.geoxUrl[key.toStdString()] = url.toStdString();
    }
    in.globalUa = patch.globalUa;
    in.hosts = patch.hosts;

    in.tunOverride = overrides.tun.overrideJson(overrides.tunOverrideKeys);
    in.snifferOverride = overrides.sniffer.overrideJson(overrides.snifferOverrideKeys);
    in.dnsOverride = overrides.dns.overrideJson(overrides.dnsOverrideKeys, state.keepEmptyDnsOverrides);
    in.ntpOverride = overrides.ntp.overrideJson(overrides.ntpOverrideKeys);
    in.fallbackDnsOverride = fallbackDns().overrideJson(
        DnsOverrideKeys{DnsOverrideKey::enable, DnsOverrideKey::enhancedMode, DnsOverrideKey::nameserver}, false);
    // Both merges are set here whether or not there are overrides, so the builder's checks for a
    // missing one concern inputs put together elsewhere.
    in.mergeDns = mergeDnsOverride;
    in.mergeSniffer = mergeSnifferOverride;

    in.bypassPrivateRoute = state.bypassPrivateRoute;
    in.privateRouteCidrs = privateRouteCidrs;
    in.appendSystemDns = state.appendSystemDns;
    in.safeMode = state.safeMode;
    in.defaultUA = state.defaultUA;
    in.authentication = state.authentication;
    in.injectedProxyProviders = std::move(state.injectedProxyProviders);
    in.injectedRuleProviders = std::move(state.injectedRuleProviders);
    for (const Rule &rule : state.rules) {
        in.ruleLines.append(rule.rawValue());
    }
    for (const Rule &rule : state.addedRules) {
        in.addedRules.append(addedRuleLineOf(rule));
    }
    for (const ProxyGroup &group : state.proxyGroups) {
        in.proxyGroupDefinitions.append(group.definition());
    }
    in.matchTarget = state.matchTarget;
    return in;
}

// Blocks for the conversion, the build and any provider files moved on disk; a thread that runs an
// event loop should use makeRealProfileTask().
MakeRealProfileResult makeRealProfile(MakeRealProfileState state)
{
    return buildCoreConfig(configBuildInputsOf(std::move(state)));
}

QCoro::Task<MakeRealProfileResult> makeRealProfileTask(MakeRealProfileState state)
{
    // The whole build, the conversion included, stays off the calling thread.
    QFuture<MakeRealProfileResult> built = QtConcurrent::run(
        &workerPool(), [state = std::move(state)]() mutable { return makeRealProfile(std::move(state)); });
    co_return co_await built;
}

AddedRuleLine addedRuleLineOf(const Rule &rule)
{
    AddedRuleLine line;
    line.line = rule.rawValue();
    // The whole target has to equal the word, so "match" is the placeholder but a group called
    // "MATCH-2" is not.
    line.usesPlaceholder
        = rule.ruleTarget && rule.ruleTarget->compare(QLatin1String("MATCH"), Qt::CaseInsensitive) == 0;
    // Holds its own copy of the rule, so it works after the caller's rule is gone and on the
    // worker thread. Each call changes a further copy, so one call does not affect the next.
    line.withTarget = [rule](const QString &target) {
        Rule retargeted = rule;
        retargeted.ruleTarget = target;
        return retargeted.rawValue();
    };
    return line;
}

void migrateLegacyProviderFile(const QString &legacyPath, const QString &newPath)
{
    // A file already under the new name wins and the old one stays where it is, so calling this
    // again on later builds does no harm.
    if (legacyPath == newPath || QFileInfo::exists(newPath) || !QFileInfo::exists(legacyPath)) {
        return;
    }
    // A failed move only costs a fresh download of the provider.
    try {
        // QFile::rename() does not create folders, so the target's folder has to exist first.
        makePrivateDirectories(QFileInfo(newPath).absolutePath());
    } catch (const FileSystemError &) {
        return;
    }
    // The result can be ignored: rename() does not overwrite, so if the new file has appeared
    // since the check, it is kept.
    QFile::rename(legacyPath, newPath);
}

} // namespace tovrin
