#include "entry/app_network_factory.h"

#include "common/net/http_overrides.h"

#include <QNetworkAccessManager>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>

namespace tovrin {

namespace {

/// Asked by the engine, possibly on a loader thread: the factory and the
/// reader it consults are safe there.
class AppNetworkAccessManagerFactory final : public QQmlNetworkAccessManagerFactory {
public:
    QNetworkAccessManager *create(QObject *parent) override
    {
        return PondrelHttpOverrides::createHttpClient(HttpClientKind::download, parent);
    }
};

} // namespace

void installAppNetworkFactory(QQmlEngine &engine)
{
    // The engine does not own its factory; one serves every engine of the run.
    static AppNetworkAccessManagerFactory factory;
    engine.setNetworkAccessManagerFactory(&factory);
}

} // namespace tovrin
