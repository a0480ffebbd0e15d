#include "ui/input/field_escape.h"

#include "ui/navigator/navigator.h"
#include "ui/navigator/page_route.h"
#include "ui/navigator/route.h"

#include <QKeyEvent>
#include <QQuickWindow>

namespace tovrin {

FieldEscapeAttached::FieldEscapeAttached(QObject *attachee)
    : QObject(attachee)
    , field_(qobject_cast<QQuickItem *>(attachee))
{
    if (field_) {
        field_->installEventFilter(this);
    }
}

void FieldEscapeAttached::setEnabled(bool enabled)
{
    if (enabled_ != enabled) {
        enabled_ = enabled;
        emit changed();
    }
}

void FieldEscapeAttached::setClears(bool clears)
{
    if (clears_ != clears) {
        clears_ = clears;
        emit changed();
    }
}

bool FieldEscapeAttached::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Keypad Escape is still Escape; any other modifier makes another key.
        if (key->key() == Qt::Key_Escape && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && take()) {
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool FieldEscapeAttached::take()
{
    // A child of the field (its trailing button) with the keys passes its
    // Escape up through the field: that one is not the field's.
    if (!enabled_ || !field_ || !field_->hasActiveFocus() || !FieldEscape::onPageInFront(field_)) {
        return false;
    }
    if (clears_ && !field_->property("text").toString().isEmpty()) {
        QMetaObject::invokeMethod(field_, "clear");
        emit cleared();
        return true;
    }
    FieldEscape::leave(field_);
    return true;
}

FieldEscapeAttached *FieldEscape::qmlAttachedProperties(QObject *object)
{
    return new FieldEscapeAttached(object);
}

bool FieldEscape::onPageInFront(const QQuickItem *item)
{
    for (const QQuickItem *at = item; at != nullptr; at = at->parentItem()) {
        const auto *layer = qobject_cast<const RouteLayer *>(at);
        const Route *route = layer != nullptr ? layer->route() : nullptr;
        if (route != nullptr && (qobject_cast<const PageRoute *>(route) == nullptr || !route->isCurrent())) {
            return false;
        }
    }
    return true;
}

void FieldEscape::leave(QQuickItem *field)
{
    QQuickWindow *window = field->window();
    const auto *route = qobject_cast<const PageRoute *>(Navigator::routeOf(field));
    QQuickItem *page = route != nullptr ? route->page() : nullptr;
    if (page == nullptr && window != nullptr) {
        page = window->contentItem();
    }
    // Losing focus first empties the focus scopes that remembered the
    // field, so that the page does not hand the keys straight back.
    field->setFocus(false);
    if (page != nullptr) {
        page->forceActiveFocus(Qt::OtherFocusReason);
    }
}

} // namespace tovrin
