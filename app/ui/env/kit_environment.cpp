#include "ui/env/kit_environment.h"

#include "providers/app.h"
#include "state/provider_value.h"

#include <QJSEngine>

#include <algorithm>
#include <utility>

namespace tovrin {

double textScaleFactor(const TextScale &scale)
{
    return scale.enable ? std::clamp(scale.scale, 0.8, 1.4) : 1.0;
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
    const double next = textScaleFactor(scale);
    if (next == textScale_) {
        return;
    }
    textScale_ = next;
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

void KitEnvironment::followMobileView(ProviderContainer &container)
{
    delete mobileView_;
    mobileView_ = ProviderValue::create(container, isMobileViewProvider, this);
    const auto sync = [this] { setMobileView(mobileView_->value().toBool()); };
    connect(mobileView_, &ProviderValue::valueChanged, this, sync);
    sync();
}

void KitEnvironment::stopFollowingMobileView()
{
    delete std::exchange(mobileView_, nullptr);
}

} // namespace tovrin
