#pragma once

#include "base/json.h"
#include "common/config/config_builder.h"
#include "enum/enum.h"
#include "models/rule.h"
#include "models/setup_state.h"

#include <QCoroTask>

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace tovrin {

/// One rule the user added to a profile, as the builder writes it.
struct AddedRuleLine {
    /// The rule's line as it stands.
    QString line;
    /// True when the rule's target is the MATCH placeholder (any case).
    bool usesPlaceholder = false;
    /// The rule's line with another target; only used for placeholder rules.
    std::function<QString(const QString &target)> withTarget;
};

/// Lays a partial section map over a profile's own section map.
using SectionMerge = std::function<Json(const Json &base, const Json &override)>;

/// @brief Everything the configuration build reads, already in the core's
/// words: the app-wide patch's values, the overrides as partial section maps,
/// and the rules and groups as lines and core entries. The builder takes
/// nothing else from anywhere, so it can run on any thread.
struct ConfigBuildInputs {
    QString profilesPath;
    std::int64_t profileId = 0;
    /// The starting configuration (a map).
    Json rawConfig = Json::object();

    // The app-wide patch.
    /// The controller's listen address; empty while the controller is closed.
    QString externalController;
    QString secret;
    InterfaceNameMode interfaceNameMode = InterfaceNameMode::clear;
    QString interfaceName;
    bool tcpConcurrent = false;
    bool unifiedDelay = false;
    bool ipv6 = false;
    QString logLevel;
    std::int64_t keepAliveInterval = 0;
    std::int64_t keepAliveIdle = 0;
    bool disableKeepAlive = false;
    std::int64_t routingMark = 0;
    std::int64_t mixedPort = 0;
    std::int64_t port = 0;
    std::int64_t socksPort = 0;
    std::int64_t redirPort = 0;
    std::int64_t tproxyPort = 0;
    QString findProcessMode;
    bool allowLan = false;
    QString mode;
    /// The patch's TUN as the core map ("enable", "device", "stack", "auto-route").
    Json tunCore = Json::object();
    QString geodataLoader;
    bool geoAutoUpdate = false;
    std::int64_t geoUpdateInterval = 0;
    Json geoxUrl = Json::object();
    /// The patch's global user agent; none or blank gives `defaultUA`.
    std::optional<QString> globalUa;
    /// Host name to address text(s), in the patch's order.
    QList<std::pair<QString, QString>> hosts;

    // The profile's overrides, each as the partial map of its selected keys.
    Json tunOverride = Json::object();
    Json snifferOverride = Json::object();
    Json dnsOverride = Json::object();
    Json ntpOverride = Json::object();
    /// The built-in DNS section's enable, enhanced-mode and nameserver.
    Json fallbackDnsOverride = Json::object();
    SectionMerge mergeDns;
    SectionMerge mergeSniffer;

    bool bypassPrivateRoute = false;
    /// The blocks kept out of the TUN routes when private routes bypass it.
    QStringList privateRouteCidrs;
    bool appendSystemDns = false;
    bool safeMode = false;
    QString defaultUA;
    /// "<user>:<password>" texts.
    QStringList authentication;
    Json injectedProxyProviders = Json::object();
    Json injectedRuleProviders = Json::object();

    /// A custom profile's own rule lines; when not empty, added rules and the
    /// starting map's rules play no part.
    QStringList ruleLines;
    QList<AddedRuleLine> addedRules;
    /// A custom profile's proxy groups as core entries; none keeps the
    /// starting map's "proxy-groups".
    QList<Json> proxyGroupDefinitions;
    std::optional<QString> matchTarget;
};

/// The build itself, synchronously on the calling thread. Throws when a
/// section of the starting map has a shape the build must change in place
/// ("profile", "hosts", "sniffer", "sniff" not maps; rules that are not texts).
[[nodiscard]] MakeRealProfileResult buildCoreConfig(ConfigBuildInputs inputs);

/// buildCoreConfig() on a worker thread.
[[nodiscard]] QCoro::Task<MakeRealProfileResult> buildCoreConfigTask(ConfigBuildInputs inputs);

/// The state's patch, overrides, rules and groups in the core's words.
[[nodiscard]] ConfigBuildInputs configBuildInputsOf(MakeRealProfileState state);

/// An added rule as the builder writes it; its target "MATCH" (any case) is
/// the placeholder for the profile's final MATCH target.
[[nodiscard]] AddedRuleLine addedRuleLineOf(const Rule &rule);

/// Moves a provider file from its old name to its new one, unless the new
/// one exists already. Never throws; a failure leaves things as they were.
void migrateLegacyProviderFile(const QString &legacyPath, const QString &newPath);

} // namespace tovrin
