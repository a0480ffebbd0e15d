/*
 * Resolves the look of a text field from the nearest FilledInputTheme its scope tracker reports,
 * and stores the values a theme item carries. The attached object holds no look values of its own:
 * its getters read the tracked theme at each call and fall back to fixed defaults. One changed
 * signal therefore serves both a swapped scope and an edited theme property.
 */
#include "ui/input/filled_input_theme.h"

#include "ui/scope/scope_tracker.h"

namespace tovrin {

namespace {

bool isFilledInputTheme(const QQuickItem *item)
{
    return qobject_cast<const FilledInputTheme *>(item) != nullptr;
}

} // namespace

FilledInputThemeAttached::FilledInputThemeAttached(QObject *attachee)
    : QObject(attachee)
{
    // Only a QQuickItem gets a tracker; for any other attachee tracker_ stays null and the getters
    // give their defaults.
    if (auto *item = qobject_cast<QQuickItem *>(attachee)) {
        tracker_ = new ScopeTracker(item, isFilledInputTheme, this);
        connect(tracker_, &ScopeTracker::scopeChanged, this, &FilledInputThemeAttached::follow);
    }
    follow();
}

void FilledInputThemeAttached::follow()
{
    // The link to the former theme goes first, or a theme no longer in scope would still raise
    // changed here.
    disconnect(scopeConnection_);
    if (tracker_ != nullptr) {
        if (auto *scope = qobject_cast<FilledInputTheme *>(tracker_->scope())) {
            scopeConnection_ = connect(scope, &FilledInputTheme::changed, this, &FilledInputThemeAttached::changed);
        }
    }
    // Emitted even when no theme was found, because the getters have then gone back to their
    // defaults.
    emit changed();
}

bool FilledInputThemeAttached::active() const
{
    return tracker_ != nullptr && tracker_->scope() != nullptr;
}

double FilledInputThemeAttached::radius() const
{
    const auto *scope = active() ? qobject_cast<FilledInputTheme *>(tracker_->scope()) : nullptr;
    // The fallback equals the radius a new theme starts with, so an untouched theme and no theme
    // give the same value.
    return scope != nullptr ? scope->borderRadius() : 16;
}

QColor FilledInputThemeAttached::fillColor() const
{
    const auto *scope = active() ? qobject_cast<FilledInputTheme *>(tracker_->scope()) : nullptr;
    return scope != nullptr ? scope->fillColor() : QColor();
}

double FilledInputThemeAttached::horizontalPadding() const
{
    const auto *scope = active() ? qobject_cast<FilledInputTheme *>(tracker_->scope()) : nullptr;
    return scope != nullptr ? scope->horizontalPadding() : 12;
}

double FilledInputThemeAttached::verticalPadding() const
{
    const auto *scope = active() ? qobject_cast<FilledInputTheme *>(tracker_->scope()) : nullptr;
    return scope != nullptr ? scope->verticalPadding() : 12;
}

FilledInputTheme::FilledInputTheme(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void FilledInputTheme::setBorderRadius(double radius)
{
    // Writing the value already held emits nothing, so bindings on the fields below are not
    // evaluated again.
    if (radius == borderRadius_) {
        return;
    }
    borderRadius_ = radius;
    emit changed();
}

void FilledInputTheme::setHorizontalPadding(double padding)
{
    if (padding == horizontalPadding_) {
        return;
    }
    horizontalPadding_ = padding;
    emit changed();
}

void FilledInputTheme::setVerticalPadding(double padding)
{
    if (padding == verticalPadding_) {
        return;
    }
    verticalPadding_ = padding;
    emit changed();
}

void FilledInputTheme::setFillColor(const QColor &color)
{
    if (color == fillColor_) {
        return;
    }
    fillColor_ = color;
    emit changed();
}

FilledInputThemeAttached *FilledInputTheme::qmlAttachedProperties(QObject *object)
{
    return new FilledInputThemeAttached(object);
}

} // namespace tovrin
