/*
 * Keeps the fixed table that ties each target's name to its entry function, and gives the entries
 * one common way to report a finding.
 */
#include "entries.h"

#include <array>
#include <string>

namespace tovrin::fuzz {

namespace {

// The array's size follows from its initialisers, so a new target needs just its line here.
constexpr std::array kTargets{
    Target{"yaml", &yamlRoundTrip},
    Target{"profile", &profileRecord},
    Target{"proxy_group", &proxyGroupRecord},
    Target{"group", &groupRecord},
    Target{"core_answers", &coreAnswers},
    Target{"settings", &settingsDocument},
    Target{"rule_line", &ruleLine},
    Target{"subscription_header", &subscriptionHeader},
    Target{"cidr", &cidrText},
    Target{"order_keys", &orderKeys},
    Target{"icon_set", &iconSet},
    Target{"pasted_input", &pastedInput},
    Target{"content_disposition", &dispositionFileName},
    Target{"deep_link", &deepLink},
    Target{"unlabelled_body", &unlabelledBody},
    Target{"db_codecs", &dbCodecs},
    Target{"share_link", &shareLink},
};

} // namespace

// The span stays valid for the whole run, as the table has static storage.
std::span<const Target> targets()
{
    return kTargets;
}

void fail(std::string_view what, std::string_view detail)
{
    // The line break appears only with a detail: "a" and "b" give "a\nb", "a" alone stays "a".
    throw Finding(std::string(what) + (detail.empty() ? "" : "\n") + std::string(detail));
}

} // namespace tovrin::fuzz
