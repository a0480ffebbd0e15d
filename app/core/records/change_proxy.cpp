/*
 * Carries a proxy selection to the core and reads its answer back: ChangeProxyParams is only
 * written as JSON, while ChangeProxyResult is both written and read. In each, hash covers the same
 * two fields that the defaulted equality compares.
 */
#include "core/records/change_proxy.h"

#include "base/json_read.h"
#include "base/secret_text.h"
#include "core/records/wire_text.h"

namespace tovrin {

std::size_t ChangeProxyParams::hash() const
{
    return qHashMulti(0, groupName, proxyName);
}

QString ChangeProxyParams::toString() const
{
    // The two-value arg call fills both places in one pass, so a group named "%2" stays as text
    // and is not replaced by the proxy name.
    return maskedSecretText(
        QStringLiteral("ChangeProxyParams(groupName: %1, proxyName: %2)").arg(groupName, proxyName));
}

Json ChangeProxyParams::toJson() const
{
    return Json{{"group-name", groupName}, {"proxy-name", proxyName}};
}

std::size_t ChangeProxyResult::hash() const
{
    return qHashMulti(0, message, changed);
}

QString ChangeProxyResult::toString() const
{
    return maskedSecretText(
        QStringLiteral("ChangeProxyResult(message: %1, changed: %2)").arg(message, wire::boolText(changed)));
}

Json ChangeProxyResult::toJson() const
{
    return Json{{"message", message}, {"changed", changed}};
}

ChangeProxyResult ChangeProxyResult::fromJson(const Json &json)
{
    jr::object(json);
    return ChangeProxyResult{jr::stringOr(json, "message"), jr::boolOr(json, "changed", false)};
}

} // namespace tovrin
