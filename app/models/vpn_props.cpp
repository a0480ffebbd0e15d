/*
 * Converts the VPN section and its nested access control record to and from JSON, and gives both a
 * hash and a text form. Reading begins with a default-constructed record and passes its current
 * values as fallbacks, so the defaults live in the struct definitions alone. The outer record
 * leaves its nested object to the inner record's own toJson and fromJson. The key words are
 * spelled out separately for writing and reading and have to stay equal. A new field is picked up
 * by the defaulted equality, but must be added by hand everywhere else.
 */
#include "models/vpn_props.h"

#include "models/record_hash.h"
#include "models/record_read.h"
#include "models/record_text.h"

namespace tovrin {

std::size_t AccessControlProps::hash() const
{
    // Takes in the same seven fields that the defaulted equality compares, so equal records hash
    // alike.
    return hashFields(enable, mode, acceptList, rejectList, sort, isFilterSystemApp, isFilterNonInternetApp);
}

QString AccessControlProps::toString() const
{
    return RecordText("AccessControlProps")
        .field("enable", enable)
        .field("mode", mode)
        .field("acceptList", acceptList)
        .field("rejectList", rejectList)
        .field("sort", sort)
        .field("isFilterSystemApp", isFilterSystemApp)
        .field("isFilterNonInternetApp", isFilterNonInternetApp)
        .str();
}

Json AccessControlProps::toJson() const
{
    return Json{
        {"enable", enable},
        {"mode", mode},
        {"acceptList", acceptList},
        {"rejectList", rejectList},
        {"sort", sort},
        {"isFilterSystemApp", isFilterSystemApp},
        {"isFilterNonInternetApp", isFilterNonInternetApp},
    };
}

AccessControlProps AccessControlProps::fromJson(const Json &json)
{
    // Tested ahead of jr::object, so a null section never reaches that check and yields the
    // defaults: disabled, rejectSelected, both filters on.
    if (json.is_null()) {
        return {};
    }
    jr::object(json, "accessControlProps");
    AccessControlProps props;
    props.enable = jr::boolOr(json, "enable", props.enable);
    props.mode = jr::enumOr(json, "mode", props.mode);
    // The two lists pass no fallback, unlike the other fields; their defaults are empty.
    props.acceptList = jr::stringListOr(json, "acceptList");
    props.rejectList = jr::stringListOr(json, "rejectList");
    props.sort = jr::enumOr(json, "sort", props.sort);
    props.isFilterSystemApp = jr::boolOr(json, "isFilterSystemApp", props.isFilterSystemApp);
    props.isFilterNonInternetApp = jr::boolOr(json, "isFilterNonInternetApp", props.isFilterNonInternetApp);
    return props;
}

std::size_t VpnProps::hash() const
{
    return hashFields(enable, systemProxy, ipv6, allowBypass, dnsHijacking, accessControlProps);
}

QString VpnProps::toString() const
{
    return RecordText("VpnProps")
        .field("enable", enable)
        .field("systemProxy", systemProxy)
        .field("ipv6", ipv6)
        .field("allowBypass", allowBypass)
        .field("dnsHijacking", dnsHijacking)
        .field("accessControlProps", accessControlProps)
        .str();
}

Json VpnProps::toJson() const
{
    return Json{
        {"enable", enable},
        {"systemProxy", systemProxy},
        {"ipv6", ipv6},
        {"allowBypass", allowBypass},
        {"dnsHijacking", dnsHijacking},
        {"accessControlProps", accessControlProps.toJson()},
    };
}

VpnProps VpnProps::fromJson(const Json &json)
{
    if (json.is_null()) {
        return {};
    }
    jr::object(json, "vpnProps");
    VpnProps props;
    props.enable = jr::boolOr(json, "enable", props.enable);
    props.systemProxy = jr::boolOr(json, "systemProxy", props.systemProxy);
    props.ipv6 = jr::boolOr(json, "ipv6", props.ipv6);
    props.allowBypass = jr::boolOr(json, "allowBypass", props.allowBypass);
    props.dnsHijacking = jr::boolOr(json, "dnsHijacking", props.dnsHijacking);
    // Without a pointer the nested record keeps the defaults it was built with; a null value
    // reaches the same defaults through the nested fromJson. An exception from there leaves this
    // function too, so a half-read record is not returned.
    if (const Json *access = jr::find(json, "accessControlProps")) {
        props.accessControlProps = AccessControlProps::fromJson(*access);
    }
    return props;
}

} // namespace tovrin
