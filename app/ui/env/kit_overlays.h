#pragma once

#include <QJSValue>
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
/// Until another is installed (`implementation`, as tests do), `of` gives the
/// kit's own: its sheets, container transform, popup menu and floating
/// alerts, which need a navigator above the caller.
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

    /// The implementation for an item: the installed one, else the kit's.
    Q_INVOKABLE QObject *of(QQuickItem *context);

signals:
    void implementationChanged();

private:
    KitOverlays();
    QPointer<QObject> implementation_;
    QObject *kit_ = nullptr;
};

/// @brief The kit's overlays behind `KitOverlays.of`; its arguments are
/// variants so that C++ callers reach it the way they reach any other.
class KitOverlayActions : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE void openContainer(const QVariant &context, const QVariant &page, const QVariant &onClosed);
    Q_INVOKABLE void showExtend(const QVariant &context, const QVariant &page, bool fullPage, const QVariant &done);
    Q_INVOKABLE void showPopupMenu(const QVariant &anchor, const QJSValue &items);
    Q_INVOKABLE void showFloatingDialog(
        const QVariant &context, const QVariant &dialog, const QVariant &properties, const QVariant &done);
    Q_INVOKABLE void close(const QVariant &page, const QVariant &result);
};

} // namespace tovrin
