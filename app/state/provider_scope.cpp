/*
 * Ties a container to a QML engine through a QObject child of the engine, which the lookup later
 * finds by its type among the direct children.
 */
#include "state/provider_scope.h"

#include <QJSEngine>

namespace tovrin {

ProviderScope::ProviderScope(QJSEngine &engine, ProviderContainer &container)
    : QObject(&engine)
    , container_(container)
{
}

void ProviderScope::install(QJSEngine &engine, ProviderContainer &container)
{
    // With two scopes on one engine, the lookup could return the earlier container.
    delete engine.findChild<ProviderScope *>(QString(), Qt::FindDirectChildrenOnly);
    new ProviderScope(engine, container);
}

ProviderContainer *ProviderScope::of(const QJSEngine *engine)
{
    const auto *scope = engine ? engine->findChild<ProviderScope *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return scope ? &scope->container_ : nullptr;
}

} // namespace tovrin
