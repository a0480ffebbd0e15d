/*
 * Keeps the banner text in step with the safe-mode flag and passes on layout direction changes.
 * The container comes either from the constructor or, for an object created in QML, from the
 * engine once the component is complete. Both ways end in follow, which subscribes and computes
 * the first value.
 */
#include "manager/app_env_manager.h"

#include "providers/app.h"
#include "providers/seams/global_state.h"
#include "state/provider_scope.h"

#include <QGuiApplication>
#include <QQmlEngine>

namespace tovrin {

AppEnvManager::AppEnvManager(QObject *parent)
    : QObject(parent)
{
    if (qGuiApp != nullptr) {
        connect(qGuiApp, &QGuiApplication::layoutDirectionChanged, this, &AppEnvManager::rightToLeftChanged);
    }
}

AppEnvManager::AppEnvManager(ProviderContainer &container, QObject *parent)
    : AppEnvManager(parent)
{
    follow(container);
}

bool AppEnvManager::rightToLeft() const
{
    return QGuiApplication::layoutDirection() == Qt::RightToLeft;
}

AppEnvManager::~AppEnvManager() = default;

void AppEnvManager::componentComplete()
{
    // A container given to the constructor wins over the engine's.
    if (container_ != nullptr) {
        return;
    }
    if (ProviderContainer *const container = ProviderScope::of(qmlEngine(this))) {
        follow(*container);
    }
}

// The environment is read only for its check: it throws when unset, even with safe mode off.
std::optional<QString> AppEnvManager::bannerMessage(const GlobalState &global, bool safeMode)
{
    (void)global.appEnv();
    if (!safeMode) {
        return std::nullopt;
    }
    return QStringLiteral("SAFE MODE");
}

void AppEnvManager::follow(ProviderContainer &container)
{
    // Set before update, which dereferences it.
    container_ = &container;
    subscription_ = container.listen(safeModeProvider, [this](const bool &) { update(); });
    update();
}

void AppEnvManager::update()
{
    const std::optional<QString> banner
        = bannerMessage(*container_->read(globalStateProvider), container_->read(safeModeProvider));
    // Signals only a real change, so bindings are not re-evaluated for an equal text.
    if (banner == banner_) {
        return;
    }
    banner_ = banner;
    emit bannerMessageChanged();
}

} // namespace tovrin
