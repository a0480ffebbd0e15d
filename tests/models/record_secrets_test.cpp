#include "models/app_setting_props.h"
#include "models/clash_provider.h"
#include "models/common_message.h"
#include "models/compute_groups_state.h"
#include "models/config.h"
#include "models/core_log.h"
#include "models/custom_proxy.h"
#include "models/dns.h"
#include "models/dns_query.h"
#include "models/group.h"
#include "models/icon_set.h"
#include "models/network_props.h"
#include "models/ntp.h"
#include "models/patch_clash_config.h"
#include "models/profile.h"
#include "models/profile_overrides.h"
#include "models/proxy.h"
#include "models/proxy_group.h"
#include "models/rule.h"
#include "models/script.h"
#include "models/selected_proxy_state.h"
#include "models/setup_state.h"
#include "models/tracker_info.h"

#include <gtest/gtest.h>

#include <functional>

namespace tovrin {
namespace {

// Every fixture secret holds "fixture-": no text form may show one.
const QString secretUrl
    = QStringLiteral("https://fixture-user:fixture-pw@sub.example/api?token=fixture-token&flag=meta&Sign=fixture-sign");

/// A proxy with a secret under every key that carries one, nested too.
Json secretProxy()
{
    return Json{
        {"name", "p"},
        {"type", "vless"},
        {"uuid", "fixture-uuid"},
        {"password", "fixture-password"},
        {"private-key", "fixture-private-key"},
        {"pre-shared-key", "fixture-pre-shared"},
        {"psk", "fixture-psk"},
        {"auth-str", "fixture-auth-str"},
        {"obfs-password", "fixture-obfs"},
        {"auth", "fixture-auth"},
        {"token", "fixture-proxy-token"},
        {"secret", "fixture-secret"},
        {"plugin-opts", {{"mode", "websocket"}, {"password", "fixture-plugin"}}},
        {"ws-opts", {{"headers", {{"Authorization", "Bearer fixture-header"}}}}},
        {"peers", Json::array({{{"pre-shared-key", "fixture-peer"}}})},
        {"url", secretUrl},
    };
}

/// A configuration tree with secrets in its proxies, providers and settings.
Json secretConfig()
{
    return Json{
        {"secret", "fixture-controller"},
        {"authentication", {"user:fixture-credential"}},
        {"proxies", Json::array({secretProxy()})},
        {"proxy-providers", {{"sub", {{"url", secretUrl}, {"header", {{"Authorization", {"fixture-provider"}}}}}}}},
    };
}

ProxyGroup secretGroup()
{
    ProxyGroup group;
    group.name = secretUrl;
    group.type = GroupType::Selector;
    group.proxies = QStringList{secretUrl};
    group.url = secretUrl;
    group.filter = secretUrl;
    group.icon = secretUrl;
    return group;
}

ProfileOverrides secretOverrides()
{
    ProfileOverrides overrides;
    ProxyProviderOptions options;
    options.healthCheck.url = secretUrl;
    options.filter = secretUrl;
    options.proxyOverride.additionalPrefix = secretUrl;
    overrides.proxyProviders = {{secretUrl, options}};
    overrides.dns.nameserver = {secretUrl};
    overrides.ntp.server = secretUrl;
    return overrides;
}

Profile secretProfile()
{
    Profile profile = Profile::normal(secretUrl, secretUrl);
    profile.ageSecretKey = QStringLiteral("AGE-SECRET-KEY-fixture-age");
    profile.currentGroupName = secretUrl;
    profile.selectedMap = {{secretUrl, secretUrl}};
    profile.unfoldSet = {secretUrl};
    profile.matchTarget = secretUrl;
    profile.overrides = secretOverrides();
    return profile;
}

Config secretDocument()
{
    Config config;
    config.appSettingProps.testUrl = secretUrl;
    config.networkProps.authentication = {true, QStringLiteral("user"), QStringLiteral("fixture-inbound")};
    config.networkProps.bypassDomain = {secretUrl};
    config.patchClashConfig.secret = QStringLiteral("fixture-controller");
    config.patchClashConfig.globalUa = secretUrl;
    config.excludeSSIDs = {secretUrl};
    return config;
}

TEST(RecordSecrets, NoTextFormShowsAFixtureSecret)
{
    const struct {
        const char *kind;
        std::function<QString()> text;
    } records[] = {
        {"Profile", [] { return secretProfile().toString(); }},
        {"ProfileOverrides", [] { return secretOverrides().toString(); }},
        {"ProxyGroup", [] { return secretGroup().toString(); }},
        {"CustomProxy",
            [] {
                CustomProxy proxy;
                proxy.definition = secretProxy();
                proxy.order = secretUrl;
                return proxy.toString();
            }},
        {"ProxyDialer",
            [] {
                return ProxyDialer{1, 2, secretUrl}.toString();
            }},
        {"ClashProvider",
            [] {
                ClashProvider provider;
                provider.label = secretUrl;
                provider.url = secretUrl;
                return provider.toString();
            }},
        {"Script",
            [] {
                Script script;
                script.label = secretUrl;
                script.url = secretUrl;
                return script.toString();
            }},
        {"IconSet",
            [] {
                IconSet set;
                set.name = secretUrl;
                set.url = secretUrl;
                set.icons = {IconSetIcon{secretUrl, secretUrl}};
                return set.toString();
            }},
        {"Rule",
            [] {
                Rule rule;
                rule.content = secretUrl;
                rule.ruleTarget = secretUrl;
                return rule.toString();
            }},
        {"Config", [] { return secretDocument().toString(); }},
        {"PatchClashConfig", [] { return secretDocument().patchClashConfig.toString(); }},
        {"NetworkProps", [] { return secretDocument().networkProps.toString(); }},
        {"AppSettingProps", [] { return secretDocument().appSettingProps.toString(); }},
        {"Filter",
            [] {
                return Filter{secretUrl, secretUrl}.toString();
            }},
        {"SelectedProxyState",
            [] {
                return SelectedProxyState{secretUrl, false, secretUrl}.toString();
            }},
        {"Proxy",
            [] {
                return Proxy{secretUrl, secretUrl, secretUrl}.toString();
            }},
        {"Group",
            [] {
                Group group;
                group.name = secretUrl;
                group.testUrl = secretUrl;
                group.now = secretUrl;
                group.all = {Proxy{secretUrl, secretUrl, secretUrl}};
                return group.toString();
            }},
        {"ComputeGroupsState",
            [] {
                ComputeGroupsState state;
                state.defaultTestUrl = secretUrl;
                state.proxiesData.proxies = Json{{"p", secretProxy()}};
                return state.toString();
            }},
        {"Log",
            [] {
                Log log;
                log.payload = QStringLiteral("fetch ") + secretUrl + QStringLiteral(" done");
                return log.toString();
            }},
        {"CommonMessage",
            [] {
                CommonMessage message;
                message.text = QStringLiteral("cannot download ") + secretUrl;
                return message.toString();
            }},
        {"DnsQuery",
            [] {
                DnsQuery query;
                query.upstream = secretUrl;
                query.error = secretUrl;
                return query.toString();
            }},
        {"TrackerInfo",
            [] {
                TrackerInfo info;
                info.metadata.host = secretUrl;
                info.rulePayload = secretUrl;
                return info.toString();
            }},
        {"Dns",
            [] {
                Dns dns;
                dns.nameserver = {secretUrl};
                return dns.toString();
            }},
        {"Ntp",
            [] {
                Ntp ntp;
                ntp.server = secretUrl;
                return ntp.toString();
            }},
        {"SetupState",
            [] {
                SetupState state;
                state.proxyGroups = {secretGroup()};
                state.overrides = secretOverrides();
                state.matchTarget = secretUrl;
                return state.toString();
            }},
        {"MakeRealProfileState",
            [] {
                MakeRealProfileState state;
                state.rawConfig = secretConfig();
                state.authentication = {QStringLiteral("user:fixture-credential")};
                state.injectedProxyProviders = secretConfig()["proxy-providers"];
                state.injectedRuleProviders = Json{{"r", {{"url", secretUrl}}}};
                state.realPatchConfig.secret = QStringLiteral("fixture-controller");
                state.overrides = secretOverrides();
                state.defaultUA = secretUrl;
                return state.toString();
            }},
    };
    for (const auto &record : records) {
        const QString text = record.text();
        EXPECT_FALSE(text.contains(u"fixture-")) << record.kind << ": " << text.toStdString();
        EXPECT_TRUE(text.startsWith(QString::fromLatin1(record.kind))) << text.toStdString();
    }
}

TEST(RecordSecrets, TheSubscriptionAddressShowsWithoutItsSecrets)
{
    const QString text = Profile::normal(QStringLiteral("Mine"), secretUrl).toString();
    EXPECT_TRUE(text.contains(u"url: https://***@sub.example/api?token=***&flag=meta&Sign=***,")) << text.toStdString();
}

} // namespace
} // namespace tovrin
