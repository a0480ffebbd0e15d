#pragma once

#include "common/dialogs/dialog_host.h"
#include "ui/dialog/alert_route.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QQmlComponent;
class QQmlEngine;
class QJSEngine;

namespace tovrin {

class StatusMessageSink;

/// @brief Marks the subtree below it as covered by a status manager:
/// notifications the dialog host shows from inside it go to `sink` (a
/// QObject that is a StatusMessageSink). Without one above, they are
/// dropped.
class StatusMessageScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *sink READ sinkObject WRITE setSinkObject NOTIFY sinkChanged)

public:
    explicit StatusMessageScope(QQuickItem *parent = nullptr);

    [[nodiscard]] QObject *sinkObject() const { return sinkObject_; }
    /// Takes the object when it is a StatusMessageSink, else none.
    void setSinkObject(QObject *sink);
    [[nodiscard]] StatusMessageSink *sink() const;

    /// The sink of the nearest scope above the item (the item included)
    /// that has one, or null.
    [[nodiscard]] static StatusMessageSink *of(const QQuickItem *item);

signals:
    void sinkChanged();

private:
    QPointer<QObject> sinkObject_;
};

/// @brief The kit's side of the dialog layer: the root navigator, the
/// keyboard focus, the routes, floating alerts and notifications.
///
/// Alerts are pushed with showFloatingDialog. A message is `MessageDialog`
/// (selectable plain text and its actions), an input form is
/// `InputDialogRoute`, any other component is made from its source with
/// its properties. Content closes its alert with a `done(result)` signal;
/// a null result counts as none.
class KitDialogHost : public DialogHost {
public:
    KitDialogHost() = default;

    [[nodiscard]] DialogContext rootNavigatorContext() const override;
    [[nodiscard]] DialogContext primaryFocus() const override;
    [[nodiscard]] std::optional<DialogRoute> routeOf(DialogContext element) const override;
    QCoro::Task<std::optional<QVariant>> showFloatingDialog(
        DialogContent content, DialogContext context, bool dismissible) override;
    void showNotifier(DialogContext context, const QString &text, MessageLevel level,
        const std::optional<NotifierAction> &action) override;
    void withdrawNotifier(DialogContext context, const QString &text, MessageLevel level) override;

    /// The builder of the content's view, or an empty one when it cannot be
    /// made in the context's engine.
    [[nodiscard]] static AlertRoute::ContentBuilder builderOf(DialogContent content, QQuickItem *context);
};

/// Makes the component with `properties` under `parent`, and pops the
/// alert that holds it when it signals `done(result)`; null (and a
/// warning) when the component fails.
QQuickItem *buildAlertContent(QQmlComponent *component, const QVariantMap &properties, QQuickItem *parent);
/// The same from a source.
QQuickItem *buildAlertContent(const QUrl &source, const QVariantMap &properties, QQuickItem *parent);

/// @brief Floating alerts for QML: `FloatingDialogs.show(context, dialog,
/// properties, dismissible, done)` shows the component on the nearest
/// navigator of `context`; `done(result)` runs once it closes, with
/// undefined when it closes without a value. `canShow(context)` tells
/// whether there is a navigator to show it on.
class FloatingDialogs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static FloatingDialogs *create(QQmlEngine *, QJSEngine *);
    Q_INVOKABLE static bool canShow(QQuickItem *context);
    Q_INVOKABLE static void show(QQuickItem *context, QQmlComponent *dialog, const QVariantMap &properties,
        bool dismissible, const QJSValue &done);
};

} // namespace tovrin
