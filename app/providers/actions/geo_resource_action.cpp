/*
 * Turns the core's geo-data update events into updating keys. GeoUpdateListener registers with the
 * event manager in its constructor, unregisters in its destructor, and passes an event on to
 * GeoResourceAction. The action starts or stops the resource's key in updatingKeysProvider and
 * keeps the token of a running update in tokens_, since a stop needs the token its start returned.
 */
#include "providers/actions/geo_resource_action.h"

#include "providers/actions/updating_action.h"
#include "providers/app.h"

namespace tovrin {

const NotifierProvider<GeoResourceAction> geoResourceActionProvider(QStringLiteral("geoResourceActionProvider"));

ActionState GeoResourceAction::build()
{
    // With tokens_ emptied, a late "finished" event finds no token and does nothing, and the first
    // update after a reconnect can take a new one.
    ref().listen(coreStatusProvider, [this](const CoreStatus &status) {
        if (status != CoreStatus::connected) {
            tokens_.clear();
        }
    });
    return {};
}

void GeoResourceAction::handleCoreUpdate(
    const QString &type, bool updating, bool /*skipped*/, const std::optional<QString> & /*error*/)
{
    const GeoResource resource = geoResourceFromJson(type.toLower());
    if (updating) {
        startUpdating(resource);
    } else {
        stopUpdating(resource);
    }
}

void GeoResourceAction::startUpdating(GeoResource resource)
{
    // A repeated start must not replace the stored token, or the later stop would hand back a
    // different one from that of the first start.
    if (tokens_.contains(resource)) {
        return;
    }
    const int token
        = ref().notifier(updatingKeysProvider).start(GeoResourceExt::updatingKey(resource), UpdatingScope::core);
    tokens_.insert(resource, token);
}

void GeoResourceAction::stopUpdating(GeoResource resource)
{
    const auto found = tokens_.constFind(resource);
    if (found == tokens_.cend()) {
        return;
    }
    const int token = *found;
    tokens_.erase(found);
    ref().notifier(updatingKeysProvider).stop(GeoResourceExt::updatingKey(resource), token);
}

GeoUpdateListener::GeoUpdateListener(ProviderContainer &container, CoreEventManager &events)
    : container_(container)
    , events_(events)
{
    events_.addListener(this);
}

GeoUpdateListener::~GeoUpdateListener()
{
    events_.removeListener(this);
}

void GeoUpdateListener::onGeoUpdate(
    const QString &type, bool updating, bool skipped, const std::optional<QString> &error)
{
    container_.notifier(geoResourceActionProvider).handleCoreUpdate(type, updating, skipped, error);
}

} // namespace tovrin
