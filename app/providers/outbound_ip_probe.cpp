/*
 * Looks up the public address for a route key through the core and returns the answers to store,
 * by key. One lookup can yield two entries, because a group's answer also holds for the proxy that
 * carried the traffic.
 */
#include "providers/outbound_ip_probe.h"

#include "core/core_controller.h"
#include "core/outbound_ip_lookup.h"
#include "providers/app.h"
#include "providers/core_handler.h"

namespace tovrin {

OutboundIpProbe::OutboundIpProbe(RoutedProbeInputs inputs, Facade facade)
    : RoutedProbe(std::move(inputs))
    , facade_(std::move(facade))
{
}

QCoro::Task<OutboundIpProbe::Answers> OutboundIpProbe::probe(QString key, RouteState route)
{
    // An empty key becomes DIRECT only when the route is not proxied; while proxied it is passed
    // on empty.
    const QString name = key.isEmpty() && !route.proxied ? QStringLiteral("DIRECT") : key;
    CoreController &facade = facade_(ref());
    const std::optional<OutboundIpResult> result = co_await lookupOutboundIp(facade, name);
    ProbeAnswer<IpInfo> answer;
    answer.value = parseOutboundIp(result);
    if (result) {
        answer.coreEpoch = result->coreEpoch;
        answer.picksVersion = result->picksVersion;
        answer.chains = result->chains;
    }
    Answers answers;
    // A failed lookup is stored as well, with the answer's other fields left at their defaults.
    answers.insert(key, answer);
    // The proxy actually used learns the same answer.
    if (answer.value && !answer.chains.isEmpty() && answer.chains.first() != key) {
        // For key G with chains [A, B], G keeps the full chain and A gets a copy with chains [A].
        // If the first chain is the key itself, a second entry would only overwrite the first.
        ProbeAnswer<IpInfo> leaf = answer;
        leaf.chains = QStringList{answer.chains.first()};
        answers.insert(answer.chains.first(), leaf);
    }
    co_return answers;
}

NotifierProvider<OutboundIpProbe> outboundIpProbeProviderOver(RoutedProbeInputs inputs, OutboundIpProbe::Facade facade)
{
    return NotifierProvider<OutboundIpProbe>(QStringLiteral("outboundIpProbeProvider"), ProviderLifetime::keepAlive,
        [inputs = std::move(inputs), facade = std::move(facade)] {
            // Copies the inputs instead of moving them, so the factory can run more than once.
            return std::make_shared<OutboundIpProbe>(inputs, facade);
        });
}

// Made when the probe is: the tracker and the visibility are globals of
// other files.
const NotifierProvider<OutboundIpProbe> outboundIpProbeProvider(
    QStringLiteral("outboundIpProbeProvider"), ProviderLifetime::keepAlive, [] {
        return std::make_shared<OutboundIpProbe>(
            RoutedProbeInputs{routeTrackerProvider, RouteInput<bool>::of(appVisibleProvider)},
            [](const Ref &ref) -> CoreController & { return *ref.read(coreHandlerProvider); });
    });

} // namespace tovrin
