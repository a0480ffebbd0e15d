#pragma once

#include "base/json.h"
#include "common/config/group_building.h"
#include "core/core_protocol.h"
#include "core/core_rpc_client.h"
#include "core/records/change_proxy.h"
#include "core/records/delay.h"
#include "core/records/external_provider.h"
#include "core/records/outbound_ip.h"
#include "core/records/profile_base.h"
#include "core/records/route_snapshot.h"
#include "core/records/setup_params.h"
#include "core/records/update_params.h"
#include "enum/enum.h"
#include "models/compute_groups_state.h"
#include "models/group.h"
#include "models/traffic.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>

namespace tovrin {

/// @brief A profile file's base as the core read it, with the file's path.
struct ProfileBaseResult {
    ProfileBase base;
    QString path;
    bool operator==(const ProfileBaseResult &) const = default;
};

/// @brief What compileRuleSet found out about a rule set.
struct CompiledRuleSet {
    RuleProviderBehavior behavior = RuleProviderBehavior::domain;
    RuleProviderFormat format = RuleProviderFormat::yaml;
    bool operator==(const CompiledRuleSet &) const = default;
};

/// @brief Every typed core operation, built on one abstract call.
///
/// Each operation puts its arguments into the core's wire form, sends one
/// method, reads the answer and applies its own rule for a missing answer
/// (a default, none, or a CoreMethodException "no_response" or
/// "empty_result"). A time-out never raises by itself. Main thread only.
class CoreHandlerInterface {
public:
    virtual ~CoreHandlerInterface() = default;

    /// The result of one call, or nothing when it timed out. `expected` is
    /// the JSON kind the caller reads; a result of another kind fails.
    virtual QCoro::Task<std::optional<Json>> invokeMethod(CoreMethod method,
        std::optional<Json> arguments = std::nullopt, std::optional<std::chrono::milliseconds> timeout = std::nullopt,
        JsonKind expected = JsonKind::any)
        = 0;

    /// How long getDelay waits for the core, which itself gives up at 8 s.
    static constexpr std::chrono::milliseconds kDelayTimeout = std::chrono::seconds(30);
    static constexpr std::int64_t kDelayTestTimeoutMs = 8000;

    QCoro::Task<bool> initClash(QString homeDir, std::int64_t version);
    QCoro::Task<bool> isInit();
    QCoro::Task<QString> setupConfig(SetupParams params);
    QCoro::Task<QString> updateConfig(UpdateParams params);
    QCoro::Task<QString> validateConfig(QString path);
    QCoro::Task<QString> decryptConfig(QString path, QString ageSecretKey);
    QCoro::Task<QList<Json>> convertProxies(QString path);
    /// Decrypts an age-encrypted file in place (an empty key throws
    /// AgeSecretKeyRequiredException before anything is sent), validates it,
    /// and rewrites a rejected bare proxy list as a configuration. Empty text
    /// means valid, else the core's first complaint.
    QCoro::Task<QString> validateProfile(QString path, QString ageSecretKey);
    /// The configuration of the profile file, its rule lines under "rules".
    QCoro::Task<Json> getConfig(QString path);
    QCoro::Task<ProfileBaseResult> getProfileBase(QString path);
    QCoro::Task<CompiledRuleSet> compileRuleSet(QString name, QString url);
    QCoro::Task<ProxiesData> getProxies();
    QCoro::Task<GroupList> getProxiesGroups(
        QString defaultTestUrl, GroupDelayMap delayMap, GroupSelectedMap selectedMap, ProxiesSortType sortType);
    QCoro::Task<Traffic> getTraffic(bool onlyStatisticsProxy);
    QCoro::Task<Traffic> getTotalTraffic(bool onlyStatisticsProxy);
    /// Fire and forget: the caller goes on at once, failures only reach the log.
    void resetTraffic();
    QCoro::Task<bool> startListener();
    QCoro::Task<bool> stopListener();
    QCoro::Task<std::optional<Delay>> getDelay(QString testUrl, QString proxyName);
    QCoro::Task<void> resetConnections();
    QCoro::Task<void> closeConnections();
    QCoro::Task<ChangeProxyResult> changeProxy(ChangeProxyParams params);
    QCoro::Task<QList<ExternalProvider>> getExternalProviders();
    QCoro::Task<std::optional<ExternalProvider>> getExternalProvider(QString name);
    QCoro::Task<QString> clearEffect(std::int64_t profileId);
    /// One list of proxy maps per link, position for position.
    QCoro::Task<QList<QList<Json>>> decodeShareLinks(QStringList links);
    QCoro::Task<std::optional<RouteSnapshot>> watchRoute(bool enable);
    QCoro::Task<std::optional<OutboundIpResult>> outboundIp(OutboundIpParams params);

protected:
    /// The answer of a method whose answer is a text; none raises
    /// "no_response".
    QCoro::Task<QString> invokeMessage(CoreMethod method, std::optional<Json> arguments);
    QCoro::Task<void> invokeUnobserved(CoreMethod method);
};

/// "Core did not answer <method>" with the code "no_response".
[[nodiscard]] CoreMethodException coreNoResponse(CoreMethod method);

} // namespace tovrin
