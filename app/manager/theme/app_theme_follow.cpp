/*
 * Listens to the state the theme depends on and, on a change, hands the theme of the current
 * brightness to the ThemeController. The container is held by plain pointer and must outlive this
 * object.
 */
#include "manager/theme/app_theme_follow.h"

#include "manager/theme/app_theme.h"
#include "providers/config.h"
#include "providers/state/theme.h"
#include "ui/theme/theme_controller.h"

namespace tovrin {

AppThemeFollow::AppThemeFollow(ProviderContainer &container, QObject *parent)
    : QObject(parent)
    , container_(&container)
{
    // The providers pass different value types, so the callback takes any arguments and apply()
    // reads the state afresh.
    const auto follow = [this](const auto &...) { apply(); };
    subscriptions_.push_back(container.listen(themeSettingProvider, follow));
    subscriptions_.push_back(
        container.listen(appSettingProvider.select([](const AppSettingProps &props) { return props.locale; }), follow));
    subscriptions_.push_back(container.listen(currentBrightnessProvider, follow));
    // Both schemes are followed, so either may change whichever brightness is current.
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        subscriptions_.push_back(
            container.listen(genColorSchemeProvider(GenColorSchemeKey{brightness, std::nullopt}), follow));
    }
    apply();
}

void AppThemeFollow::apply()
{
    ThemeController::instance().setTheme(watchAppTheme(*container_, container_->read(currentBrightnessProvider))->data);
}

} // namespace tovrin
