/*
 * Turns the network settings and the proxy login nested in them into JSON, text and hashes, and
 * reads them back from JSON. Reading starts from a default-made record and passes the declared
 * defaults as fallbacks, so a default is changed in the declaration alone. NetworkProps hands its
 * authentication part to AuthenticationProps in both directions, and credentials() joins that part
 * into one entry.
 */
#include "models/network_props.h"

#include "base/json_read.h"
#include "models/record_hash.h"
#include "models/record_text.h"

namespace tovrin {

namespace {

/// What a text form shows in place of the password, whatever its length.
const QString passwordMask = QStringLiteral("******");

} // namespace

std::size_t AuthenticationProps::hash() const
{
    return hashFields(enable, username, password);
}

QString AuthenticationProps::toString() const
{
    return RecordText("AuthenticationProps")
        .field("enable", enable)
        .field("username", username)
        .field("password", passwordMask)
        .str();
}

Json AuthenticationProps::toJson() const
{
    // The password goes in unmasked, unlike in toString, so that fromJson can restore an equal
    // record.
    return Json{{"enable", enable}, {"username", username}, {"password", password}};
}

AuthenticationProps AuthenticationProps::fromJson(const Json &json)
{
    // Null is settled before the shape check, so an explicit null means the defaults and not an
    // error.
    if (json.is_null()) {
        return {};
    }
    jr::object(json, "authentication");
    AuthenticationProps props;
    props.enable = jr::boolOr(json, "enable", props.enable);
    props.username = jr::stringOr(json, "username");
    props.password = jr::stringOr(json, "password");
    return props;
}

QStringList AuthenticationProps::credentials() const
{
    if (!enable || username.isEmpty()) {
        return {};
    }
    // User "ann" with password "pw" gives the single entry "ann:pw"; with an empty password the
    // colon stays, as "ann:".
    return {username + QLatin1Char(':') + password};
}

// Built on the first call and then shared by reference. As a function-local static it is ready
// even for a NetworkProps made during static initialisation, whose member initialiser calls this
// function.
const QStringList &defaultBypassDomain()
{
    // This list is also the fallback NetworkProps::fromJson passes for "bypassDomain", and lists
    // compare in order, so moving an entry already makes a different default.
    static const QStringList domains{
        // Services of the operating system itself that must not depend on the proxy.
        QStringLiteral("*apple.com"),
        QStringLiteral("*icloud.com"),
        QStringLiteral("*mzstatic.com"),
        QStringLiteral("*cdn-apple.com"),
        QStringLiteral("captive.apple.com"),
        QStringLiteral("localhost"),
        QStringLiteral("*.local"),
        QStringLiteral("127.*"),
        QStringLiteral("10.*"),
        QStringLiteral("172.16.*"),
        QStringLiteral("172.17.*"),
        QStringLiteral("172.18.*"),
        QStringLiteral("172.19.*"),
        QStringLiteral("172.2*"),
        QStringLiteral("172.30.*"),
        QStringLiteral("172.31.*"),
        QStringLiteral("192.168.*"),
    };
    return domains;
}

std::size_t NetworkProps::hash() const
{
    return hashFields(systemProxy, bypassDomain, bypassPrivateRoute, autoSetSystemDns, appendSystemDns, authentication);
}

QString NetworkProps::toString() const
{
    return RecordText("NetworkProps")
        .field("systemProxy", systemProxy)
        .field("bypassDomain", bypassDomain)
        .field("bypassPrivateRoute", bypassPrivateRoute)
        .field("autoSetSystemDns", autoSetSystemDns)
        .field("appendSystemDns", appendSystemDns)
        .field("authentication", authentication)
        .str();
}

Json NetworkProps::toJson() const
{
    return Json{
        {"systemProxy", systemProxy},
        {"bypassDomain", bypassDomain},
        {"bypassPrivateRoute", bypassPrivateRoute},
        {"autoSetSystemDns", autoSetSystemDns},
        {"appendSystemDns", appendSystemDns},
        {"authentication", authentication.toJson()},
    };
}

NetworkProps NetworkProps::fromJson(const Json &json)
{
    if (json.is_null()) {
        return {};
    }
    jr::object(json, "networkProps");
    NetworkProps props;
    props.systemProxy = jr::boolOr(json, "systemProxy", props.systemProxy);
    props.bypassDomain = jr::stringListOr(json, "bypassDomain", props.bypassDomain);
    props.bypassPrivateRoute = jr::boolOr(json, "bypassPrivateRoute", props.bypassPrivateRoute);
    props.autoSetSystemDns = jr::boolOr(json, "autoSetSystemDns", props.autoSetSystemDns);
    props.appendSystemDns = jr::boolOr(json, "appendSystemDns", props.appendSystemDns);
    // Without this entry the default-made part stays: switched off, both texts empty.
    if (const Json *authentication = jr::find(json, "authentication")) {
        props.authentication = AuthenticationProps::fromJson(*authentication);
    }
    return props;
}

} // namespace tovrin
