/*
 * Extracts an IP address and a country code from several response layouts, one function per
 * layout. The flat JSON layouts differ only in their key names and share ipInfoOf; the nested one
 * and the key=value text have their own reading. Each either returns both values or throws
 * FormatError, so there is no half-filled result.
 */
#include "models/ip_info.h"

#include "base/json_read.h"
#include "base/time_text.h"
#include "base/versions.h"
#include "models/record_hash.h"
#include "models/record_read.h"
#include "models/record_text.h"

#include <QHash>
#include <QRegularExpression>

namespace tovrin {

namespace {

/// The text under the key; a missing, null or non-text value fails the read.
QString ipText(const Json &json, const char *key)
{
    if (!json.is_object() || !json.contains(key) || !json[key].is_string()) {
        throw FormatError("invalid json");
    }
    return json[key].get<QString>();
}

IpInfo ipInfoOf(const Json &json, const char *ipKey, const char *countryKey)
{
    // The braces fill the result by position: address first, country code second.
    return {ipText(json, ipKey), ipText(json, countryKey)};
}

} // namespace

size_t IpInfo::hash() const
{
    return hashFields(ip, countryCode);
}

QString IpInfo::toString() const
{
    return RecordText("IpInfo").field("ip", ip).field("countryCode", countryCode).str();
}

IpInfo IpInfo::fromTraceText(const QString &text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    std::optional<QString> ip;
    std::optional<QString> loc;
    for (const QString &line : text.split(lineBreak)) {
        const qsizetype equals = line.indexOf(u'=');
        // Only the first '=' divides, so "ip=a=b" gives the value "a=b". A line without one yields
        // -1 and a line starting with one yields 0; both are skipped.
        if (equals <= 0) {
            continue;
        }
        const QString key = line.left(equals);
        if (key == u"ip") {
            ip = line.mid(equals + 1);
        } else if (key == u"loc") {
            loc = line.mid(equals + 1);
        }
    }
    // A line "loc=" still counts as present, with an empty value. If a key is repeated, the last
    // line wins.
    if (!ip || !loc) {
        throw FormatError("invalid trace");
    }
    return {*ip, *loc};
}

IpInfo IpInfo::fromCountryCodeJson(const Json &json)
{
    return ipInfoOf(json, "ip", "country_code");
}

IpInfo IpInfo::fromCountryJson(const Json &json)
{
    return ipInfoOf(json, "ip", "country");
}

IpInfo IpInfo::fromQueryJson(const Json &json)
{
    return ipInfoOf(json, "query", "countryCode");
}

IpInfo IpInfo::fromLocationJson(const Json &json)
{
    // Reading the address first also rejects a json that is not an object, before "location" is
    // looked up in it.
    const QString ip = ipText(json, "ip");
    if (!json.contains("location") || !json["location"].is_object()) {
        throw FormatError("invalid json");
    }
    return {ip, ipText(json["location"], "country_code")};
}

IpInfo IpInfo::fromCcJson(const Json &json)
{
    return ipInfoOf(json, "ip", "cc");
}

} // namespace tovrin
