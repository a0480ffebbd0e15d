/*
 * Writes an address lookup request for the core and reads back the result. An empty object still
 * reads, as empty texts, zero numbers, no chains and no error. The error stays optional
 * throughout, so an absent one is not confused with an empty one.
 */
#include "core/records/outbound_ip.h"

#include "base/json_read.h"
#include "base/secret_text.h"
#include "core/records/wire_text.h"

namespace tovrin {

std::size_t OutboundIpParams::hash() const
{
    // The order of urls counts here and in the defaulted equality, which fits a list tried in
    // order: the same services in another order make a different request.
    return qHashMulti(0, proxyName, urls, timeout);
}

QString OutboundIpParams::toString() const
{
    return maskedSecretText(QStringLiteral("OutboundIpParams(proxyName: %1, urls: %2, timeout: %3)")
                                .arg(proxyName, wire::listText(urls), QString::number(timeout)));
}

Json OutboundIpParams::toJson() const
{
    return Json{{"proxy-name", proxyName}, {"urls", urls}, {"timeout", timeout}};
}

std::size_t OutboundIpResult::hash() const
{
    // The error goes in as text plus a flag: none is empty text and false, an empty error is empty
    // text and true.
    return qHashMulti(
        0, url, body, delay, chains, error.value_or(QString()), error.has_value(), coreEpoch, picksVersion);
}

QString OutboundIpResult::toString() const
{
    return maskedSecretText(
        QStringLiteral(
            "OutboundIpResult(url: %1, body: %2, delay: %3, chains: %4, error: %5, coreEpoch: %6, picksVersion: %7)")
            .arg(url, body, QString::number(delay), wire::listText(chains), wire::optionalText(error),
                QString::number(coreEpoch), QString::number(picksVersion)));
}

Json OutboundIpResult::toJson() const
{
    return Json{{"url", url}, {"body", body}, {"delay", delay}, {"chains", chains}, {"error", error},
        {"core-epoch", coreEpoch}, {"picks-version", picksVersion}};
}

OutboundIpResult OutboundIpResult::fromJson(const Json &json)
{
    jr::object(json);
    OutboundIpResult result;
    result.url = jr::stringOr(json, "url");
    result.body = jr::stringOr(json, "body");
    result.delay = jr::intOr(json, "delay", 0);
    result.chains = jr::stringListOr(json, "chains");
    result.error = jr::optString(json, "error");
    result.coreEpoch = jr::intOr(json, "core-epoch", 0);
    result.picksVersion = jr::intOr(json, "picks-version", 0);
    return result;
}

} // namespace tovrin
