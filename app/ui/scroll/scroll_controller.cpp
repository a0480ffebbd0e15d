/*
 * Translates between a view's contentY and an offset counted from the start of its content, which
 * for a bottom-up list is the bottom. The view is reached through properties by name, so any item
 * with Flickable's properties will do. setView() swaps views and gives subclasses a hook on either
 * side of the swap. New controllers come from the surrounding sheet's factory if there is one, and
 * are plain otherwise.
 */
#include "ui/scroll/scroll_controller.h"

#include "ui/scroll/sheet_scroll.h"

#include <QQmlEngine>

#include <algorithm>

namespace tovrin {

namespace {

// A missing property also gives 0, since an invalid QVariant converts to 0.
double realProperty(const QObject *object, const char *name)
{
    return object != nullptr ? object->property(name).toDouble() : 0;
}

} // namespace

ScrollController::ScrollController(double initialScrollOffset, QObject *parent)
    : QObject(parent)
    , initialScrollOffset_(initialScrollOffset)
{
}

ScrollController::~ScrollController()
{
    for (const auto &connection : connections_) {
        disconnect(connection);
    }
}

void ScrollController::setInitialScrollOffset(double offset)
{
    if (offset == initialScrollOffset_) {
        return;
    }
    initialScrollOffset_ = offset;
    emit initialScrollOffsetChanged();
}

void ScrollController::setView(QQuickItem *view)
{
    if (view == view_) {
        return;
    }
    // The hook runs while view_ is still the old view, so an override can read it and restore its
    // state.
    if (view_ != nullptr) {
        detaching(view_);
    }
    for (const auto &connection : connections_) {
        disconnect(connection);
    }
    connections_.clear();
    view_ = view;
    if (view_ != nullptr) {
        for (const char *signal : {SIGNAL(contentYChanged()), SIGNAL(originYChanged())}) {
            // SIGNAL() puts a code character before the signature, which signal + 1 skips; signals
            // the view lacks are left out.
            if (view_->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signal + 1)) >= 0) {
                connections_.push_back(connect(view_, signal, this, SIGNAL(offsetChanged())));
            }
        }
        view_->setProperty("contentY", pixelsAt(initialScrollOffset_));
    }
    attached(view_);
    emit viewChanged();
    emit offsetChanged();
}

double ScrollController::pixels() const
{
    return realProperty(view_, "contentY");
}

double ScrollController::minScrollExtent() const
{
    return realProperty(view_, "originY") - realProperty(view_, "topMargin");
}

double ScrollController::maxScrollExtent() const
{
    const double end = realProperty(view_, "originY") + realProperty(view_, "contentHeight")
        + realProperty(view_, "bottomMargin") - (view_ != nullptr ? view_->height() : 0);
    // Content 1000 high in a view of 400 ends at 600; content of 300 would give -100, so the start
    // is used instead.
    return std::max(end, minScrollExtent());
}

double ScrollController::offset() const
{
    if (view_ == nullptr) {
        return 0;
    }
    return isReversed() ? maxScrollExtent() - pixels() : pixels() - minScrollExtent();
}

// A bottom-up list starts at its bottom: offset 0 shows its first row at the
// bottom edge, as the list itself places it, not its far end at the top.
double ScrollController::pixelsAt(double offset) const
{
    // The inverse of offset(). With extents -1000 to -400, offset 50 in a bottom-up list is
    // contentY -450, and offset() turns that back into 50.
    return isReversed() ? maxScrollExtent() - offset : minScrollExtent() + offset;
}

bool ScrollController::isReversed() const
{
    // ListView.BottomToTop (3; TopToBottom is 2). A plain Flickable has no
    // layout direction.
    constexpr int bottomToTop = 3;
    return view_ != nullptr && view_->property("verticalLayoutDirection").toInt() == bottomToTop;
}

void ScrollController::jumpTo(double offset)
{
    if (view_ != nullptr) {
        view_->setProperty("contentY", pixelsAt(offset));
    }
}

void ScrollController::scrollBy(double delta)
{
    if (view_ == nullptr || delta == 0) {
        return;
    }
    // The delta is in contentY terms: positive raises contentY in a bottom-up list too, so callers
    // flip the sign where they need to.
    view_->setProperty("contentY", std::clamp(pixels() + delta, minScrollExtent(), maxScrollExtent()));
}

void ScrollController::attached(QQuickItem *)
{
}

void ScrollController::detaching(QQuickItem *)
{
}

ScrollController *ScrollControllers::sheetScrollController(QQuickItem *context)
{
    // The item that asked owns the controller and disposes it with itself;
    // a JavaScript-owned one could be collected while the view still uses it.
    ScrollController *controller = tovrin::sheetScrollController(context).release();
    controller->setParent(context);
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    return controller;
}

std::unique_ptr<ScrollController> sheetScrollController(const QQuickItem *context)
{
    // The factory is empty when no scope with a model surrounds the item.
    if (const SheetScrollScope::Factory factory = SheetScrollScope::of(context)) {
        return factory(0);
    }
    return std::make_unique<ScrollController>();
}

} // namespace tovrin
