/*
 * Holds the process-wide text scale and mobile-layout flag, and signals QML only when a value
 * really changes.
 */
#include "ui/env/kit_environment.h"

#include <QJSEngine>

#include <algorithm>

namespace tovrin {

double textScaleFactor(const TextScale &scale, double platformFactor)
{
    // An enabled scale of 2.0 gives 1.4; a disabled one gives the platform's factor, clamped too.
    return std::clamp(scale.enable ? scale.scale : platformFactor, 0.8, 1.4);
}

KitEnvironment &KitEnvironment::instance()
{
    static KitEnvironment *environment = new KitEnvironment();
    return *environment;
}

KitEnvironment *KitEnvironment::create(QQmlEngine *, QJSEngine *)
{
    KitEnvironment *environment = &instance();
    QJSEngine::setObjectOwnership(environment, QJSEngine::CppOwnership);
    return environment;
}

void KitEnvironment::setTextScale(const TextScale &scale)
{
    // No platform factor is passed, so a disabled scale gives the default 1.0.
    setTextScaleFactor(textScaleFactor(scale));
}

void KitEnvironment::setTextScaleFactor(double factor)
{
    // The factor is stored as given; clamping happens in textScaleFactor.
    if (factor == textScale_) {
        return;
    }
    textScale_ = factor;
    emit textScaleChanged();
}

void KitEnvironment::setMobileView(bool mobile)
{
    if (mobile == isMobileView_) {
        return;
    }
    isMobileView_ = mobile;
    emit isMobileViewChanged();
}

} // namespace tovrin
