/*
 * Passes the theme and view settings of the state on to the screens and the kit. ThemeManager gets
 * its container in the constructor or finds it once QML has completed the object; follow() then
 * subscribes, and the update methods compare each new value with the stored one before they emit.
 * AppMediaQuery works apart from that: it corrects the reported top inset and writes it into the
 * metrics of its target.
 */
#include "manager/theme_manager.h"

#include "providers/actions/theme_action.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/seams/global_state.h"
#include "state/provider_scope.h"
#include "ui/env/kit_environment.h"
#include "ui/typography/measure.h"

#include <QQmlEngine>

#include <memory>

namespace tovrin {

// An inset above 30 % of the view's height is replaced by 20. At height 800 the bound is 240: an
// inset of 240 stays, 300 becomes 20.
double appMediaTopInset(double topInset, double viewHeight)
{
    return topInset > viewHeight * 0.3 ? 20.0 : topInset;
}

LiquidGlassSetting liquidGlassSettingOf(LiquidGlassMode mode)
{
    return LiquidGlassSetting{
        mode != LiquidGlassMode::none,
        mode == LiquidGlassMode::ultra ? LiquidGlassQuality::ultra : LiquidGlassQuality::standard,
    };
}

ThemeManager::ThemeManager(QObject *parent)
    : QObject(parent)
{
}

ThemeManager::ThemeManager(ProviderContainer &container, QObject *parent)
    : QObject(parent)
{
    follow(container);
}

ThemeManager::~ThemeManager() = default;

void ThemeManager::componentComplete()
{
    // A container given to the constructor is already followed; a second follow() would double the
    // subscriptions.
    if (container_ != nullptr) {
        return;
    }
    if (ProviderContainer *const container = ProviderScope::of(qmlEngine(this))) {
        follow(*container);
    }
}

void ThemeManager::follow(ProviderContainer &container)
{
    // Set before anything else, since the update methods read through it.
    container_ = &container;
    subscriptions_.push_back(container.listen(themeSettingProvider, [this](const ThemeProps &) {
        updateTextScale();
        updateGlass();
    }));
    const auto view = [this](const auto &) { updateView(); };
    subscriptions_.push_back(container.listen(viewSizeProvider, view));
    subscriptions_.push_back(container.listen(isMobileViewProvider, view));
    subscriptions_.push_back(container.listen(versionProvider, view));
    // The first values are read here, without waiting for a change.
    updateTextScale();
    updateView();
    updateGlass();
}

void ThemeManager::setPlatformTextScale(double factor)
{
    if (factor == platformTextScale_) {
        return;
    }
    platformTextScale_ = factor;
    // Without a container there is no setting to combine with; follow() picks up the stored factor
    // later.
    if (container_ != nullptr) {
        updateTextScale();
    }
    emit textScaleChanged();
}

void ThemeManager::updateTextScale()
{
    const double factor = textScaleFactor(container_->read(themeSettingProvider).textScale, platformTextScale_);
    GlobalState *const global = container_->read(globalStateProvider);
    // Code without a view at hand measures text at the scale of the screens.
    if (global->measure == nullptr || global->measure->textScale() != factor) {
        // The measure is replaced, not changed, so code still holding the old one keeps consistent
        // sizes.
        global->measure = std::make_shared<const Measure>(factor);
    }
    // The kit's own controls read the scale from its environment.
    KitEnvironment::instance().setTextScaleFactor(factor);
    // This check comes after the shared measure and the environment are set: they need the factor
    // even when it equals the value textScale_ started with.
    if (factor == textScale_) {
        return;
    }
    textScale_ = factor;
    emit textScaleChanged();
}

void ThemeManager::updateView()
{
    const QSizeF size = container_->read(viewSizeProvider);
    const bool mobile = container_->read(isMobileViewProvider);
    const int version = static_cast<int>(container_->read(versionProvider));
    KitEnvironment::instance().setMobileView(mobile);
    if (size == viewSize_ && mobile == isMobile_ && version == osMajorVersion_) {
        return;
    }
    viewSize_ = size;
    isMobile_ = mobile;
    osMajorVersion_ = version;
    emit viewChanged();
}

void ThemeManager::updateGlass()
{
    const LiquidGlassMode mode = container_->read(themeSettingProvider).liquidGlass;
    if (mode == glassMode_) {
        return;
    }
    glassMode_ = mode;
    emit glassChanged();
}

// The size goes to the state, not into viewSize_, which updateView() alone fills from
// viewSizeProvider. A report that comes before the container is dropped.
void ThemeManager::reportViewSize(QSizeF size)
{
    if (container_ != nullptr) {
        container_->notifier(themeActionProvider).updateViewSize(size);
    }
}

void AppMediaQuery::setTarget(QQuickItem *target)
{
    // An item that is not a ViewMetrics counts as no target.
    auto *const metrics = qobject_cast<ViewMetrics *>(target);
    if (metrics == target_) {
        return;
    }
    // Cuts the link to the previous target, whose height must no longer trigger update().
    disconnect(height_);
    target_ = metrics;
    if (metrics != nullptr) {
        height_ = connect(metrics, &QQuickItem::heightChanged, this, &AppMediaQuery::update);
    }
    update();
    emit targetChanged();
}

void AppMediaQuery::setReportedTopInset(double inset)
{
    if (inset == reportedTopInset_) {
        return;
    }
    reportedTopInset_ = inset;
    update();
    emit reportedTopInsetChanged();
}

void AppMediaQuery::update()
{
    if (target_ == nullptr) {
        return;
    }
    // Recomputed on each height change, because the bound for a plausible inset moves with the
    // height.
    const double top = appMediaTopInset(reportedTopInset_, target_->height());
    // Starts from the target's current metrics, so only the two top values change.
    ViewMetricsData next = target_->metrics();
    next.viewPadding.setTop(top);
    next.padding.setTop(top);
    target_->setMetrics(next);
}

} // namespace tovrin
