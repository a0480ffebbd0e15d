/*
 * Works out the top insets of an item from the scopes around it, once per call or continuously,
 * with the same two formulas. The free functions look the scopes up on each call, while
 * BuildContextAttached keeps a reader for each kind of scope and recomputes everything when one of
 * them signals. The app bar inset is computed first because the content padding builds on it.
 */
#include "ui/view/build_context.h"

#include "ui/view/inset_scopes.h"
#include "ui/view/sheet_provider.h"
#include "ui/view/view_metrics.h"
#include "ui/view/view_scope.h"

namespace tovrin {

namespace BuildContextExtension {

namespace {

// The compact sheets' header stands in for the app bar at a fixed height.
constexpr double compactSheetInset = 68;
constexpr double appBarHeight = 72;
constexpr double contentGap = 12;

} // namespace

// A floating bar's value wins even in a compact sheet, and a value of 0 still counts as set.
// Without one, a top padding of 24 gives 24 + 72 = 96, but a compact sheet ignores the padding.
double appBarInsetFor(std::optional<double> floatingBar, bool compactSheet, double paddingTop)
{
    if (floatingBar) {
        return *floatingBar;
    }
    return compactSheet ? compactSheetInset : paddingTop + appBarHeight;
}

// A compact sheet ignores appBarInset, so a floating bar there moves the app bar's inset and not
// the content. Elsewhere an inset of 96 gives 96 + 12 = 108.
double contentTopPaddingFor(std::optional<double> topInset, bool compactSheet, double appBarInset)
{
    if (topInset) {
        return *topInset;
    }
    return compactSheet ? compactSheetInset : appBarInset + contentGap;
}

bool isInCompactSheet(const QQuickItem *item)
{
    return isCompactSheet(SheetProvider::of(item));
}

double appBarInset(const QQuickItem *item)
{
    return appBarInsetFor(FloatingBarScope::of(item), isInCompactSheet(item), ViewMetrics::of(item).padding.top());
}

double contentTopPadding(const QQuickItem *item)
{
    return contentTopPaddingFor(TopInsetScope::of(item), isInCompactSheet(item), appBarInset(item));
}

bool isMobileView(QQuickItem *item)
{
    return ViewScope::isMobileOf(item, false);
}

} // namespace BuildContextExtension

// The readers are children of this object and go with it, but they search from the attachee. An
// attachee that is not an item leaves item_ null.
BuildContextAttached::BuildContextAttached(QObject *attachee)
    : QObject(attachee)
    , item_(qobject_cast<QQuickItem *>(attachee))
    , sheet_(new SheetProviderAttached(attachee, this))
    , floatingBar_(new InsetScopeAttached(attachee, isFloatingBarScope, std::nullopt, this))
    , topInset_(new InsetScopeAttached(attachee, isTopInsetScope, std::nullopt, this))
    , metrics_(new ViewMetricsAttached(attachee, this))
{
    connect(sheet_, &SheetProviderAttached::typeChanged, this, &BuildContextAttached::update);
    connect(floatingBar_, &InsetScopeAttached::valueChanged, this, &BuildContextAttached::update);
    connect(topInset_, &InsetScopeAttached::valueChanged, this, &BuildContextAttached::update);
    connect(metrics_, &ViewMetricsAttached::changed, this, &BuildContextAttached::update);
    // The readers took their first values in their own constructors, before these connections
    // existed, so they are fetched here.
    update();
}

bool BuildContextAttached::isMobileView() const
{
    return BuildContextExtension::isMobileView(item_);
}

void BuildContextAttached::update()
{
    using namespace BuildContextExtension;
    const bool compact = isCompactSheet(sheet_->read());
    const double appBar = appBarInsetFor(floatingBar_->read(), compact, metrics_->paddingTop());
    const double content = contentTopPaddingFor(topInset_->read(), compact, appBar);
    // One signal serves all three properties, so it goes out only after all are stored. With no
    // scopes and no padding the results equal the initial 72 and 84, and nothing is signalled.
    if (compact != compact_ || appBar != appBarInset_ || content != contentTopPadding_) {
        compact_ = compact;
        appBarInset_ = appBar;
        contentTopPadding_ = content;
        emit changed();
    }
}

BuildContextAttached *BuildContextQml::qmlAttachedProperties(QObject *object)
{
    return new BuildContextAttached(object);
}

} // namespace tovrin
