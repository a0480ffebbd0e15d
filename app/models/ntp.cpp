/*
 * Moves the time-synchronisation section between its record, JSON, text and hash forms. The keys
 * written by toJson must match the words of NtpOverrideKey, because overrideJson picks by those
 * words and writes null for a selected key it can't find.
 */
#include "models/ntp.h"

#include "base/converter.h"
#include "base/json_read.h"
#include "models/record_hash.h"
#include "models/record_text.h"

namespace tovrin {

std::size_t Ntp::hash() const
{
    return hashFields(enable, server, port, interval, dialerProxy, writeToSystem);
}

QString Ntp::toString() const
{
    return RecordText("Ntp")
        .field("enable", enable)
        .field("server", server)
        .field("port", port)
        .field("interval", interval)
        .field("dialerProxy", dialerProxy)
        .field("writeToSystem", writeToSystem)
        .str();
}

Json Ntp::toJson() const
{
    return Json{
        {"enable", enable},
        {"server", server},
        {"port", port},
        {"interval", interval},
        {"dialer-proxy", dialerProxy},
        {"write-to-system", writeToSystem},
    };
}

Ntp Ntp::fromJson(const Json &json)
{
    jr::object(json, "ntp");
    // A default-made record supplies the fallbacks, such as 123 for the port.
    Ntp n;
    n.enable = jr::boolOr(json, "enable", n.enable);
    n.server = jr::stringOr(json, "server", n.server);
    n.port = jr::intOr(json, "port", n.port);
    n.interval = jr::intOr(json, "interval", n.interval);
    n.dialerProxy = jr::stringOr(json, "dialer-proxy", n.dialerProxy);
    n.writeToSystem = jr::boolOr(json, "write-to-system", n.writeToSystem);
    return n;
}

Ntp Ntp::safeNtpFromJson(const Json &json)
{
    return decodeSalvaging<Ntp>(QStringLiteral("ntp config"), json, &Ntp::fromJson);
}

// With port and dialerProxy selected on a default record, the result holds only "port": 123, as
// the empty proxy text is dropped.
Json Ntp::overrideJson(const NtpOverrideKeys &keys) const
{
    // Qualified because this member hides the free function of the same name.
    return tovrin::overrideJson(toJson(), keys);
}

} // namespace tovrin
