#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;
class QQuickItem;

namespace tovrin {

/// @brief The overlays the list kit opens, reached through one object that
/// the layout-and-navigation half of the kit implements:
///
/// - `openContainer(context, page, onClosed)`: opens `page` (a Component)
///   from the row with the container transform; `onClosed(result)` when it
///   closes, with undefined when it closes without a result;
/// - `showExtend(context, page, fullPage, done)`: a side sheet on desktop,
///   or a full page (on mobile, or when `fullPage`); `done(result)`;
/// - `showPopupMenu(anchor, items)`: the popup box's menu growing from the
///   anchor's end, items {label, selected, destructive, onPressed}; choosing
///   one closes the menu, then runs its `onPressed`;
/// - `showFloatingDialog(context, dialog, properties, done)`: a modal alert
///   showing `dialog` made with `properties`; the dialog signals
///   `done(result)`, a dismissal completes with undefined;
/// - `close(page, result)`: a page shown by the first two closes itself.
///
/// Until one is installed (`implementation`), `of` makes the kit's minimal
/// stand-in in the caller's engine: a stack view push (or a full-window
/// popup) for pages, a plain menu, and the kit's floating alerts.
class KitOverlays : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QObject *implementation READ implementation WRITE setImplementation NOTIFY implementationChanged)

public:
    static KitOverlays &instance();
    static KitOverlays *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] QObject *implementation() const { return implementation_; }
    void setImplementation(QObject *implementation);

    /// The implementation for an item: the installed one, else the stand-in.
    Q_INVOKABLE QObject *of(QQuickItem *context);

signals:
    void implementationChanged();

private:
    KitOverlays() = default;
    QPointer<QObject> implementation_;
    QHash<QQmlEngine *, QPointer<QObject>> standIns_;
};

} // namespace tovrin
