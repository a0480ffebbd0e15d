/*
 * Feeds fuzzer bytes to the readers of stored records, core answers, settings and icon sets, and
 * checks what they give back. Most targets first go through jsonOf and stop quietly when the bytes
 * are no JSON. The profile, proxy group and group targets then read, write and read again, and
 * report through fail when the two reads differ. An exception a reader is allowed to throw is
 * caught as a normal outcome, while others leave the target and end the run.
 */
#include "entries.h"

#include "base/json_read.h"
#include "base/versions.h"
#include "core/records/external_provider.h"
#include "models/config.h"
#include "models/core_log.h"
#include "models/dns_query.h"
#include "models/group.h"
#include "models/icon_set.h"
#include "models/ip_info.h"
#include "models/profile.h"
#include "models/proxy_group.h"
#include "models/tracker_info.h"
#include "models/traffic.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tovrin::fuzz {

namespace {

/// The input as JSON, or none when it is no JSON (a documented parse error).
std::optional<Json> jsonOf(std::string_view input)
{
    try {
        // The length is passed on because the view need not end in a zero byte and may hold zero
        // bytes inside.
        return parseJson(QByteArray(input.data(), static_cast<qsizetype>(input.size())));
    } catch (const Json::parse_error &) {
        // Only the parse error is turned into none, so a different exception from parseJson still
        // shows up as a failure.
        return std::nullopt;
    }
}

} // namespace

void profileRecord(std::string_view input)
{
    const auto json = jsonOf(input);
    if (!json) {
        return;
    }
    try {
        const Profile profile = Profile::fromJson(*json);
        (void)profile.toString();
        if (profile.lastUpdateDate) {
            // What the update schedule counts in: defined at both ends too.
            (void)profile.lastUpdateDate->millisecondsSinceEpoch();
        }
        // Compares the two read objects, not the JSON texts, so an unknown key in the input that
        // the reader drops is no difference.
        if (Profile::fromJson(profile.toJson()) != profile) {
            fail("a profile reads back differently", json->dump().substr(0, 2000));
        }
    } catch (const JsonTypeError &) {
    }
}

void proxyGroupRecord(std::string_view input)
{
    const auto json = jsonOf(input);
    if (!json) {
        return;
    }
    try {
        const ProxyGroup group = ProxyGroup::fromJson(*json);
        (void)group.toString();
        (void)group.definition();
        // As for profiles, the first read is the reference: what toJson writes must carry all that
        // equality looks at.
        if (ProxyGroup::fromJson(group.toJson()) != group) {
            fail("a proxy group reads back differently", json->dump().substr(0, 2000));
        }
    } catch (const JsonTypeError &) {
    }
}

void groupRecord(std::string_view input)
{
    const auto json = jsonOf(input);
    if (!json) {
        return;
    }
    try {
        const Group group = Group::fromJson(*json);
        (void)group.toString();
        (void)group.getCurrentSelectedName(QStringLiteral("x"));
        if (Group::fromJson(group.toJson()) != group) {
            fail("a group reads back differently", json->dump().substr(0, 2000));
        }
    } catch (const JsonTypeError &) {
    }
}

// The first byte picks the answer's reader, the rest is the answer.
void coreAnswers(std::string_view input)
{
    // Taking the front of an empty view is undefined, so this check must stay ahead of the next
    // lines.
    if (input.empty()) {
        return;
    }
    // The cast comes first because plain char may be signed: byte 255 gives 255 % 10 = 5, where -1
    // would match no reader's number.
    const unsigned char kind = static_cast<unsigned char>(input.front()) % 10;
    input.remove_prefix(1);
    // Trace text is not JSON, so this kind must branch off before jsonOf, which would turn such
    // text away.
    if (kind == 9) {
        try {
            (void)IpInfo::fromTraceText(QString::fromUtf8(input.data(), static_cast<qsizetype>(input.size())));
        } catch (const FormatError &) {
        }
        return;
    }
    const auto json = jsonOf(input);
    if (!json) {
        return;
    }
    try {
        switch (kind) {
        case 0:
            for (const TrackerInfo &info : trackerInfosOf(*json)) {
                (void)info.toString();
                (void)info.toJson();
            }
            break;
        case 1:
            (void)Traffic::fromJson(*json).trayTitle();
            break;
        case 2:
            (void)Log::fromJson(*json).toString();
            break;
        case 3:
            (void)DnsQuery::fromJson(*json).toString();
            break;
        case 4:
            (void)ExternalProvider::fromJson(*json).toString();
            break;
        case 5:
            (void)IpInfo::fromCountryCodeJson(*json);
            (void)IpInfo::fromCountryJson(*json);
            break;
        case 6:
            (void)IpInfo::fromQueryJson(*json);
            (void)IpInfo::fromLocationJson(*json);
            break;
        case 7:
            (void)IpInfo::fromCcJson(*json);
            break;
        // Only kind 8 gets here, as 9 has already returned.
        default:
            (void)Proxy::fromJson(*json).toString();
            break;
        }
    } catch (const JsonTypeError &) {
    } catch (const FormatError &) {
        // The IP information readers' documented error.
        if (kind < 5 || kind > 7) {
            // Kinds 0 to 4 and 8 may not throw this error, so it is passed on unchanged and ends
            // the run.
            throw;
        }
    }
}

// The settings document never fails to read: damage is dropped and logged.
void settingsDocument(std::string_view input)
{
    const auto json = jsonOf(input);
    if (!json) {
        return;
    }
    // No try block surrounds this, so an exception from either read is a failure. The second read
    // is not compared with the first.
    const Config config = Config::realFromJson(*json);
    (void)config.toString();
    (void)Config::realFromJson(config.toJson());
}

void iconSet(std::string_view input)
{
    try {
        const ParsedIconSet set = parseIconSet(QString::fromUtf8(input.data(), static_cast<qsizetype>(input.size())));
        // The reader has to refuse a text without icons by throwing FormatError; returning an
        // empty set is a finding.
        if (set.icons.isEmpty()) {
            fail("an icon set without icons was accepted");
        }
    } catch (const FormatError &) {
    }
}

} // namespace tovrin::fuzz
