/*
 * Opens the kit's QML menu as a popup over an item. showOver finds the navigator, then hands a
 * route two closures: one measures the anchor's rectangle, the other, from popupMenuBuilder,
 * creates the menu inside a given parent and passes it the JS entries. Menus made in the same
 * engine share one component, which the engine owns.
 */
#include "ui/popup/popup_menus.h"

#include "ui/env/kit_localizations.h"
#include "ui/navigator/item_engine.h"
#include "ui/navigator/navigator.h"
#include "ui/navigator/page_route.h"
#include "ui/surface/surface_scope.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

namespace tovrin {

namespace {

// One component of the kit's menu per engine, kept with the engine.
QQmlComponent *popupMenusComponentOf(QQmlEngine *engine)
{
    static const QString name = QStringLiteral("tovrinPopupMenuComponent");
    // The search covers direct children by object name, so it relies on the component being
    // parented to the engine and named below.
    if (auto *made = engine->findChild<QQmlComponent *>(name, Qt::FindDirectChildrenOnly)) {
        return made;
    }
    auto *component = new QQmlComponent(engine, QUrl(QStringLiteral("qrc:/qt/qml/Tovrin/Ui/CommonPopupMenu.qml")),
        QQmlComponent::PreferSynchronous, engine);
    component->setObjectName(name);
    if (component->isError()) {
        qWarning("PopupMenus: %s", qPrintable(component->errorString()));
    }
    return component;
}

} // namespace

CommonPopupRoute::ContentBuilder popupMenuBuilder(const QJSValue &items)
{
    return [items](QQuickItem *parent) -> QQuickItem * {
        QQmlEngine *engine = engineOf(parent);
        if (engine == nullptr) {
            qWarning("PopupMenus: no QML engine to make the menu in");
            return nullptr;
        }
        QQmlComponent *component = popupMenusComponentOf(engine);
        QQuickItem *menu = createItem(component, {}, parent);
        if (menu == nullptr) {
            return nullptr;
        }
        // Through the engine, so the entries stay JS objects with their callbacks.
        engine->toScriptValue(menu).setProperty(QStringLiteral("items"), items);
        // Completion comes after `items` is set, so the menu's completion handlers already see the
        // entries.
        component->completeCreate();
        return menu;
    };
}

bool PopupMenus::showOver(QQuickItem *anchor, const QJSValue &items)
{
    Navigator *navigator = anchor != nullptr ? Navigator::of(anchor) : nullptr;
    if (navigator == nullptr) {
        return false;
    }
    CommonPopupRoute::Options options;
    options.elevated = ElevatedSurfaceTheme::isIn(anchor);
    // The rectangle closure may run after the anchor or the navigator is gone; the weak pointers
    // turn that, like an anchor without area, into no rectangle instead of a dangling access.
    QPointer<QQuickItem> source(anchor);
    QPointer<Navigator> within(navigator);
    auto *route = new CommonPopupRoute(
        [source, within]() -> std::optional<QRectF> {
            if (!source || !within || source->width() <= 0 || source->height() <= 0) {
                return std::nullopt;
            }
            return source->mapRectToItem(within, QRectF(0, 0, source->width(), source->height()));
        },
        UiLocalizations::instance().close(), popupMenuBuilder(items), PopupPlacement::overAnchorEnd, options);
    return showPopup(navigator, route) != nullptr;
}

} // namespace tovrin
