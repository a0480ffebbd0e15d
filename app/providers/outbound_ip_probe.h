#pragma once

#include "models/ip_info.h"
#include "providers/routed_probe.h"

#include <QString>

#include <functional>

namespace tovrin {

/// @brief The public address and country the internet sees, per route: the
/// empty key is the current route, any other key a proxy or group name.
class OutboundIpProbe : public RoutedProbe<QString, IpInfo> {
public:
    using Facade = std::function<CoreController &(const Ref &)>;

    OutboundIpProbe(RoutedProbeInputs inputs, Facade facade);

protected:
    QCoro::Task<Answers> probe(QString key, RouteState route) override;

private:
    Facade facade_;
};

/// The probe over the given tracker, visibility and facade, kept for the
/// whole run.
[[nodiscard]] NotifierProvider<OutboundIpProbe> outboundIpProbeProviderOver(
    RoutedProbeInputs inputs, OutboundIpProbe::Facade facade);

/// The application's probe: over `routeTrackerProvider`, the window's
/// visibility and `coreHandlerProvider`. Kept for the whole run.
extern const NotifierProvider<OutboundIpProbe> outboundIpProbeProvider;

} // namespace tovrin
