/*
 * Resolves the padding and density of filled buttons from the scopes above them. Each attached
 * object follows the scope its tracker reports and caches the style that scope resolves to. A
 * scope has an attached object of its own, so resolved() lays its settings over those from further
 * up, and changes travel down through the chain of changed signals. Defaults come in only where a
 * number is read, so an unset setting stays unset through merging.
 */
#include "ui/button/filled_button_theme.h"

#include "ui/scope/scope_tracker.h"

#include <algorithm>

namespace tovrin {

namespace {

bool isFilledButtonTheme(const QQuickItem *item)
{
    return qobject_cast<const FilledButtonThemeScope *>(item) != nullptr;
}

} // namespace

FilledButtonStyle FilledButtonStyle::merged(const FilledButtonStyle &over) const
{
    FilledButtonStyle out = *this;
    // Tests whether the setting is present, not its value, so an explicit 0 in over still replaces
    // this style's own.
    if (over.horizontalPadding) {
        out.horizontalPadding = over.horizontalPadding;
    }
    if (over.verticalPadding) {
        out.verticalPadding = over.verticalPadding;
    }
    if (over.visualDensity) {
        out.visualDensity = over.visualDensity;
    }
    return out;
}

namespace FilledButtonThemeExt {

FilledButtonMetrics metricsOf(const FilledButtonStyle &style, double extent)
{
    FilledButtonMetrics metrics;
    metrics.horizontalPadding = style.horizontalPadding.value_or(defaultHorizontalPadding);
    metrics.verticalPadding = style.verticalPadding.value_or(defaultVerticalPadding);
    // An extent of 36 with density -2 gives 36 + 4 * -2 = 28; with density -10 the sum is -4 and
    // the result is 0.
    metrics.minimumSide = std::max(0.0, extent + densityStep * style.visualDensity.value_or(0));
    return metrics;
}

} // namespace FilledButtonThemeExt

FilledButtonThemeAttached::FilledButtonThemeAttached(QObject *attachee)
    : QObject(attachee)
{
    // An attachee that is not an item gets no tracker, so its style stays empty and its getters
    // return the defaults.
    if (auto *item = qobject_cast<QQuickItem *>(attachee)) {
        tracker_ = new ScopeTracker(item, isFilledButtonTheme, this);
        connect(tracker_, &ScopeTracker::scopeChanged, this, &FilledButtonThemeAttached::follow);
    }
    follow();
}

double FilledButtonThemeAttached::horizontalPadding() const
{
    return style_.horizontalPadding.value_or(FilledButtonThemeExt::defaultHorizontalPadding);
}

double FilledButtonThemeAttached::verticalPadding() const
{
    return style_.verticalPadding.value_or(FilledButtonThemeExt::defaultVerticalPadding);
}

double FilledButtonThemeAttached::sizeAdjustment() const
{
    return FilledButtonThemeExt::densityStep * style_.visualDensity.value_or(0);
}

void FilledButtonThemeAttached::follow()
{
    // The connection to the former scope goes first, or its changes would still trigger update
    // here.
    disconnect(scopeConnection_);
    if (tracker_ != nullptr) {
        if (auto *scope = qobject_cast<FilledButtonThemeScope *>(tracker_->scope())) {
            scopeConnection_
                = connect(scope, &FilledButtonThemeScope::changed, this, &FilledButtonThemeAttached::update);
        }
    }
    // Moving to another scope can alter the style without any scope emitting changed, so it is
    // read again at once.
    update();
}

void FilledButtonThemeAttached::update()
{
    const auto *scope = tracker_ != nullptr ? qobject_cast<FilledButtonThemeScope *>(tracker_->scope()) : nullptr;
    FilledButtonStyle next = scope != nullptr ? scope->resolved() : FilledButtonStyle{};
    // The optionals are compared, not the numbers read from them: going from unset to an explicit
    // 14 counts as a change.
    if (next == style_) {
        return;
    }
    style_ = next;
    emit changed();
}

FilledButtonThemeScope::FilledButtonThemeScope(QQuickItem *parent)
    : QQuickItem(parent)
    // The scope's own tracker looks above the scope: the style it inherits.
    , above_(new FilledButtonThemeAttached(this))
{
    // Passes on changes from further up: an item below listens only to the scope it follows, not
    // to the ones above that.
    connect(above_, &FilledButtonThemeAttached::changed, this, &FilledButtonThemeScope::changed);
}

double FilledButtonThemeScope::horizontalPadding() const
{
    return resolved().horizontalPadding.value_or(FilledButtonThemeExt::defaultHorizontalPadding);
}

void FilledButtonThemeScope::setHorizontalPadding(double padding)
{
    FilledButtonStyle next = own_;
    next.horizontalPadding = padding;
    set(next);
}

void FilledButtonThemeScope::resetHorizontalPadding()
{
    // Clearing the optional lets the inherited value through again; storing the default number
    // would override the scope above.
    FilledButtonStyle next = own_;
    next.horizontalPadding.reset();
    set(next);
}

double FilledButtonThemeScope::verticalPadding() const
{
    return resolved().verticalPadding.value_or(FilledButtonThemeExt::defaultVerticalPadding);
}

void FilledButtonThemeScope::setVerticalPadding(double padding)
{
    FilledButtonStyle next = own_;
    next.verticalPadding = padding;
    set(next);
}

void FilledButtonThemeScope::resetVerticalPadding()
{
    FilledButtonStyle next = own_;
    next.verticalPadding.reset();
    set(next);
}

int FilledButtonThemeScope::visualDensity() const
{
    return resolved().visualDensity.value_or(0);
}

void FilledButtonThemeScope::setVisualDensity(int density)
{
    FilledButtonStyle next = own_;
    next.visualDensity = density;
    set(next);
}

void FilledButtonThemeScope::resetVisualDensity()
{
    FilledButtonStyle next = own_;
    next.visualDensity.reset();
    set(next);
}

FilledButtonStyle FilledButtonThemeScope::resolved() const
{
    return above_->style().merged(own_);
}

void FilledButtonThemeScope::set(FilledButtonStyle next)
{
    if (next == own_) {
        return;
    }
    own_ = next;
    emit changed();
}

FilledButtonThemeAttached *FilledButtonThemeScope::qmlAttachedProperties(QObject *object)
{
    return new FilledButtonThemeAttached(object);
}

} // namespace tovrin
