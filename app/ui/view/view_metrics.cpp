/*
 * Holds the view's paddings for a subtree and gives them to items as a single lookup or a followed
 * copy. Each setter changes one field in a copy and hands the whole to setMetrics, the one place
 * that stores the data and emits metricsChanged. With followsKeyboard on, readKeyboard feeds the
 * input method's keyboard height through the same path.
 */
#include "ui/view/view_metrics.h"

#include "ui/scope/scope_follower.h"

#include <QGuiApplication>
#include <QInputMethod>

#include <algorithm>

namespace tovrin {

namespace {

bool isViewMetrics(const QQuickItem *item)
{
    return qobject_cast<const ViewMetrics *>(item) != nullptr;
}

} // namespace

ViewMetricsAttached::ViewMetricsAttached(QObject *attachee, QObject *parent)
    : QObject(parent != nullptr ? parent : attachee)
{
    follower_ = new ScopeFollower(
        qobject_cast<QQuickItem *>(attachee), isViewMetrics,
        [this](QQuickItem *found) {
            return QList<QMetaObject::Connection>{connect(
                static_cast<ViewMetrics *>(found), &ViewMetrics::metricsChanged, this, &ViewMetricsAttached::update)};
        },
        [this] { update(); }, this);
    // Its first update ran before follower_ was set.
    update();
}

void ViewMetricsAttached::update()
{
    const auto *scope = static_cast<ViewMetrics *>(follower_ != nullptr ? follower_->scope() : nullptr);
    const ViewMetricsData next = scope != nullptr ? scope->metrics() : ViewMetricsData{};
    // The whole structure is compared, so a change to a margin that no property exposes, such as
    // the left one, also emits changed().
    if (next != data_) {
        data_ = next;
        emit changed();
    }
}

ViewMetrics::ViewMetrics(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void ViewMetrics::setMetrics(const ViewMetricsData &data)
{
    // This check ends the chain for all setters and for keyboard reports that change nothing.
    if (data == data_) {
        return;
    }
    data_ = data;
    emit metricsChanged();
}

void ViewMetrics::setPadding(QMarginsF padding)
{
    auto next = data_;
    next.padding = padding;
    setMetrics(next);
}

void ViewMetrics::setViewPadding(QMarginsF padding)
{
    auto next = data_;
    next.viewPadding = padding;
    setMetrics(next);
}

void ViewMetrics::setViewInsets(QMarginsF insets)
{
    auto next = data_;
    next.viewInsets = insets;
    setMetrics(next);
}

void ViewMetrics::setFollowsKeyboard(bool follows)
{
    if (follows == followsKeyboard_) {
        return;
    }
    followsKeyboard_ = follows;
    // Dropped in both directions, so there is at most one keyboard connection. The first time,
    // keyboard_ is still empty and disconnecting it does nothing. Switching off leaves the last
    // metrics in place.
    disconnect(keyboard_);
    if (follows) {
        keyboard_ = connect(
            QGuiApplication::inputMethod(), &QInputMethod::keyboardRectangleChanged, this, &ViewMetrics::readKeyboard);
        // The signal reports later changes only, so a keyboard that is already open has to be read
        // now.
        readKeyboard();
    }
    emit followsKeyboardChanged();
}

void ViewMetrics::readKeyboard()
{
    // A desktop reports an empty rectangle. The keyboard covers the padding
    // it overlaps, so what is left of the padding shrinks by as much.
    const double keyboard = std::max(0.0, QGuiApplication::inputMethod()->keyboardRectangle().height());
    // While the keyboard is followed, padding and the bottom inset belong to this method: values
    // set from outside are replaced at the next read.
    auto next = data_;
    next.viewInsets.setBottom(keyboard);
    // Starts from viewPadding and not from the previous padding, so repeated reads do not shrink
    // it twice. With a bottom viewPadding of 34, a keyboard of 20 leaves 14 and one of 300 leaves
    // 0.
    next.padding = QMarginsF(next.viewPadding.left(), next.viewPadding.top(), next.viewPadding.right(),
        std::max(0.0, next.viewPadding.bottom() - keyboard));
    setMetrics(next);
}

ViewMetricsData ViewMetrics::of(const QQuickItem *item)
{
    // The result is a copy, so it does not follow later changes; ViewMetricsAttached does.
    const auto *scope = static_cast<ViewMetrics *>(ScopeTracker::nearest(item, isViewMetrics));
    return scope != nullptr ? scope->metrics() : ViewMetricsData{};
}

ViewMetricsAttached *ViewMetrics::qmlAttachedProperties(QObject *object)
{
    return new ViewMetricsAttached(object);
}

} // namespace tovrin
