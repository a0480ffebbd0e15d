/*
 * Asks the core for the address seen from outside and turns the answering service's body into an
 * IpInfo. One ordered table pairs each service's address with the reader of its format. The lookup
 * sends the addresses to the core, and the parser uses the address in the result to find the
 * matching reader.
 */
#include "core/outbound_ip_lookup.h"

#include "base/json_read.h"
#include "base/versions.h"
#include "core/core_controller.h"

namespace tovrin {

namespace {

IpInfo readTraceBody(const QString &body)
{
    return IpInfo::fromTraceText(body);
}

/// A JSON service's body must be an object before its reader sees it.
IpInfoReader jsonReader(IpInfo (*read)(const Json &))
{
    // An array such as [] throws here, and parseOutboundIp turns that into no result.
    return [read](const QString &body) {
        const Json json = parseJson(body);
        if (!json.is_object()) {
            throw JsonTypeError("the body of an IP-information service is not an object");
        }
        return read(json);
    };
}

} // namespace

const QList<std::pair<QString, IpInfoReader>> &ipInfoSources()
{
    static const QList<std::pair<QString, IpInfoReader>> sources{
        {QStringLiteral("https://1.1.1.1/cdn-cgi/trace"), &readTraceBody},
        {QStringLiteral("https://api.ip.sb/geoip"), jsonReader(&IpInfo::fromCountryCodeJson)},
        {QStringLiteral("https://ipinfo.io/json"), jsonReader(&IpInfo::fromCountryJson)},
        {QStringLiteral("https://ipapi.co/json/"), jsonReader(&IpInfo::fromCountryCodeJson)},
        {QStringLiteral("http://ip-api.com/json"), jsonReader(&IpInfo::fromQueryJson)},
        {QStringLiteral("https://ipwho.is/"), jsonReader(&IpInfo::fromCountryCodeJson)},
        {QStringLiteral("https://api.country.is/"), jsonReader(&IpInfo::fromCountryJson)},
        {QStringLiteral("https://api.ipquery.io/?format=json"), jsonReader(&IpInfo::fromLocationJson)},
        {QStringLiteral("https://api.myip.com/"), jsonReader(&IpInfo::fromCcJson)},
    };
    return sources;
}

// The facade is held by reference across the wait, so it must live until the task ends.
QCoro::Task<std::optional<OutboundIpResult>> lookupOutboundIp(CoreController &facade, QString proxyName)
{
    OutboundIpParams params;
    params.proxyName = proxyName;
    for (const auto &source : ipInfoSources()) {
        params.urls.append(source.first);
    }
    // Applies to one service, so nine sources tried in turn can take up to 54 seconds.
    params.timeout = kOutboundIpTimeoutMs;
    co_return co_await facade.outboundIp(params);
}

std::optional<IpInfo> parseOutboundIp(const std::optional<OutboundIpResult> &result)
{
    if (!result || result->error || result->body.isEmpty()) {
        return std::nullopt;
    }
    for (const auto &[url, read] : ipInfoSources()) {
        // The match is exact: the core must return the address as it was sent, and even an added
        // trailing slash means no reader is found.
        if (url != result->url) {
            continue;
        }
        try {
            return read(result->body);
        } catch (const FormatError &) {
            return std::nullopt;
        } catch (const JsonTypeError &) {
            return std::nullopt;
        } catch (const Json::parse_error &) {
            // Caught by exact kinds, so other JSON library errors, such as out_of_range, still
            // reach the caller.
            return std::nullopt;
        } catch (const Json::type_error &) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace tovrin
