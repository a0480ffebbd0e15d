/*
 * Opens pages, sheets, menus and dialogs for callers that pass loosely typed values from QML or
 * C++. The accessor hands out the installed implementation or else the kit's own, whose methods
 * unpack the variants and forward to the container, sheet, popup and dialog code. Sheets and
 * dialogs first check that the opener can show them; if not, they log a warning and still run the
 * caller's completion, so that it is not left waiting. Opening a container falls back on the sheet
 * path and its checks.
 */
#include "ui/env/kit_overlays.h"

#include "ui/dialog/kit_dialog_host.h"
#include "ui/open_container/open_container.h"
#include "ui/popup/popup_menus.h"
#include "ui/sheet/sheet_entry.h"

#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

namespace tovrin {

namespace {

QQuickItem *overlayItemOf(const QVariant &value)
{
    // A variant holding no object, or an object that is not an item, gives null, which callers
    // test before use.
    return qobject_cast<QQuickItem *>(qvariant_cast<QObject *>(value));
}

QQmlComponent *overlayComponentOf(const QVariant &value)
{
    return qobject_cast<QQmlComponent *>(qvariant_cast<QObject *>(value));
}

QJSValue overlayCallbackOf(const QVariant &value)
{
    // The fallback is an undefined value, which is not callable, so an omitted callback needs no
    // special case.
    return value.canConvert<QJSValue>() ? value.value<QJSValue>() : QJSValue();
}

// Runs a caller's completion with undefined when the overlay never opened.
void overlayUnanswered(const QVariant &done)
{
    QJSValue callback = overlayCallbackOf(done);
    if (callback.isCallable()) {
        callback.call({QJSValue(QJSValue::UndefinedValue)});
    }
}

} // namespace

KitOverlays::KitOverlays()
    : kit_(new KitOverlayActions(this))
{
}

KitOverlays &KitOverlays::instance()
{
    static KitOverlays *overlays = new KitOverlays();
    return *overlays;
}

KitOverlays *KitOverlays::create(QQmlEngine *, QJSEngine *)
{
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

void KitOverlays::setImplementation(QObject *implementation)
{
    if (implementation == implementation_) {
        return;
    }
    implementation_ = implementation;
    emit implementationChanged();
}

QObject *KitOverlays::of(QQuickItem *)
{
    // The guarded pointer turns null when the installed object is destroyed, so the kit's own
    // actions take over again.
    if (implementation_) {
        return implementation_;
    }
    // Explicit C++ ownership keeps the JavaScript collector from deleting an object that later
    // calls will return again.
    QQmlEngine::setObjectOwnership(kit_, QQmlEngine::CppOwnership);
    return kit_;
}

void KitOverlayActions::openContainer(const QVariant &context, const QVariant &page, const QVariant &onClosed)
{
    // A row that names its content grows into its page; anything else opens
    // a full page.
    QQuickItem *from = overlayItemOf(context);
    // An opener without this property yields an invalid variant, which casts to null and leads to
    // the full page.
    QQuickItem *content = from != nullptr ? qvariant_cast<QQuickItem *>(from->property("containerContent")) : nullptr;
    if (content != nullptr) {
        OpenContainers::open(from, content, overlayComponentOf(page), overlayCallbackOf(onClosed));
        return;
    }
    showExtend(context, page, true, onClosed);
}

void KitOverlayActions::showExtend(const QVariant &context, const QVariant &page, bool fullPage, const QVariant &done)
{
    QQuickItem *from = overlayItemOf(context);
    // The null test must come first, since the opener is handed on to canShow and showExtend.
    if (from == nullptr || !SheetsQml::canShow(from)) {
        qWarning("KitOverlays: no navigator above the page's opener");
        overlayUnanswered(done);
        return;
    }
    SheetsQml::showExtend(from, overlayComponentOf(page), fullPage, overlayCallbackOf(done));
}

void KitOverlayActions::showPopupMenu(const QVariant &anchor, const QJSValue &items)
{
    QQuickItem *over = overlayItemOf(anchor);
    QJSEngine *engine = over != nullptr ? qjsEngine(over) : nullptr;
    if (engine == nullptr) {
        qWarning("KitOverlays: a menu needs an anchor in a QML engine");
        return;
    }
    // The rows' entries say `selected`; the kit's menu reads `isSelected`.
    const int length = items.property(QStringLiteral("length")).toInt();
    // A missing length reads as 0 and makes an empty menu; the lower bound keeps a negative one
    // from becoming huge in the unsigned cast.
    QJSValue entries = engine->newArray(static_cast<uint>(std::max(0, length)));
    for (int i = 0; i < length; ++i) {
        const QJSValue item = items.property(static_cast<quint32>(i));
        QJSValue entry = engine->newObject();
        entry.setProperty(QStringLiteral("label"), item.property(QStringLiteral("label")));
        // Either name marks the row: an entry with only `isSelected` set to true stays selected,
        // and one with neither reads as false.
        entry.setProperty(QStringLiteral("isSelected"),
            item.property(QStringLiteral("selected")).toBool() || item.property(QStringLiteral("isSelected")).toBool());
        entry.setProperty(QStringLiteral("destructive"), item.property(QStringLiteral("destructive")).toBool());
        entry.setProperty(QStringLiteral("onPressed"), item.property(QStringLiteral("onPressed")));
        entries.setProperty(static_cast<quint32>(i), entry);
    }
    // There is no completion to run here, so a menu that cannot open is only logged.
    if (!PopupMenus::showOver(over, entries)) {
        qWarning("KitOverlays: no navigator above the menu's anchor");
    }
}

void KitOverlayActions::showFloatingDialog(
    const QVariant &context, const QVariant &dialog, const QVariant &properties, const QVariant &done)
{
    QQuickItem *from = overlayItemOf(context);
    if (from == nullptr || !FloatingDialogs::canShow(from)) {
        qWarning("KitOverlays: no navigator above the dialog's opener");
        overlayUnanswered(done);
        return;
    }
    QVariantMap made = properties.toMap();
    // A script object may arrive wrapped in a QJSValue and give an empty map above, so it is
    // unwrapped and converted again. A map that already has entries is kept as it is.
    if (properties.canConvert<QJSValue>() && made.isEmpty()) {
        made = properties.value<QJSValue>().toVariant().toMap();
    }
    FloatingDialogs::show(from, overlayComponentOf(dialog), made, true, overlayCallbackOf(done));
}

void KitOverlayActions::close(const QVariant &page, const QVariant &result)
{
    QQuickItem *shown = overlayItemOf(page);
    if (shown == nullptr) {
        return;
    }
    // The page does not say how it was opened, so containers are asked first, and a false answer
    // passes it to the sheets with the same result.
    if (!OpenContainers::close(shown, result)) {
        SheetsQml::close(shown, result);
    }
}

} // namespace tovrin
