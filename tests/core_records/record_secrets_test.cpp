#include "core/records/change_proxy.h"
#include "core/records/core_event.h"
#include "core/records/core_method_exception.h"
#include "core/records/delay.h"
#include "core/records/external_provider.h"
#include "core/records/init_params.h"
#include "core/records/outbound_ip.h"
#include "core/records/profile_base.h"
#include "core/records/proxies_data.h"
#include "core/records/route_snapshot.h"
#include "core/records/setup_params.h"
#include "core/records/update_params.h"

#include <gtest/gtest.h>

#include <functional>

namespace tovrin {
namespace {

// Every fixture secret holds "fixture-": no text form may show one.
const QString secretUrl = QStringLiteral("https://fixture-user:fixture-pw@sub.example/api?token=fixture-token&x=1");

Json secretTree()
{
    return Json{
        {"secret", "fixture-controller"},
        {"proxies",
            Json::array({{{"name", "p"}, {"uuid", "fixture-uuid"}, {"password", "fixture-password"},
                {"plugin-opts", {{"password", "fixture-plugin"}}},
                {"ws-opts", {{"headers", {{"Authorization", "fixture-header"}}}}}}})},
        {"url", secretUrl},
    };
}

TEST(WireRecordSecrets, NoTextFormShowsAFixtureSecret)
{
    const struct {
        const char *kind;
        std::function<QString()> text;
    } records[] = {
        {"ProfileBase",
            [] {
                ProfileBase base;
                base.config = secretTree();
                base.digest = secretUrl;
                base.matchRules = {secretUrl};
                return base.toString();
            }},
        {"CoreEvent",
            [] {
                return CoreEvent{CoreEventType::log, secretTree()}.toString();
            }},
        {"ProxiesData",
            [] {
                ProxiesData data;
                data.proxies = secretTree();
                data.all = {secretUrl};
                return data.toString();
            }},
        {"UpdateParams",
            [] {
                UpdateParams params;
                params.tun = secretTree();
                params.secret = QStringLiteral("fixture-controller");
                params.authentication = {QStringLiteral("user:fixture-credential")};
                params.geoXUrl = {{QStringLiteral("mmdb"), secretUrl}};
                return params.toString();
            }},
        {"SetupParams",
            [] {
                SetupParams params;
                params.selectedMap = {{secretUrl, secretUrl}};
                params.testUrl = secretUrl;
                params.base = SetupBase{secretUrl, secretUrl};
                return params.toString();
            }},
        {"Delay",
            [] {
                Delay delay;
                delay.name = secretUrl;
                delay.url = secretUrl;
                return delay.toString();
            }},
        {"ExternalProvider",
            [] {
                ExternalProvider provider;
                provider.name = secretUrl;
                provider.path = secretUrl;
                provider.subscriptionInfo = secretTree();
                return provider.toString();
            }},
        {"InitParams",
            [] {
                InitParams params;
                params.homeDir = secretUrl;
                return params.toString();
            }},
        {"OutboundIpParams",
            [] {
                OutboundIpParams params;
                params.proxyName = secretUrl;
                params.urls = {secretUrl};
                return params.toString();
            }},
        {"OutboundIpResult",
            [] {
                OutboundIpResult result;
                result.url = secretUrl;
                result.body = secretUrl;
                result.error = secretUrl;
                return result.toString();
            }},
        {"ChangeProxyParams",
            [] {
                return ChangeProxyParams{secretUrl, secretUrl}.toString();
            }},
        {"ChangeProxyResult",
            [] {
                ChangeProxyResult result;
                result.message = secretUrl;
                return result.toString();
            }},
        {"RouteSnapshot",
            [] {
                RouteSnapshot snapshot;
                snapshot.picks = {{secretUrl, secretUrl}};
                return snapshot.toString();
            }},
        {"CoreMethodException",
            [] { return CoreMethodException(QStringLiteral("E"), secretUrl, secretTree()).toString(); }},
    };
    for (const auto &record : records) {
        const QString text = record.text();
        EXPECT_FALSE(text.contains(u"fixture-")) << record.kind << ": " << text.toStdString();
        EXPECT_TRUE(text.startsWith(QString::fromLatin1(record.kind))) << text.toStdString();
    }
}

} // namespace
} // namespace tovrin
