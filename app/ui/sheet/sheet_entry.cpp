/*
 * Turns a request for a sheet, a drill-down page or a form into a route on a navigator, with a
 * result that completes when the route closes. The C++ functions and the QML singleton both go
 * through openSheetEntry, which looks at the view and forwards to one helper per presentation. C++
 * callers get a task on that result, QML callers a callback.
 */
#include "ui/sheet/sheet_entry.h"

#include "ui/color/seeded_color_scheme.h"
#include "ui/env/kit_localizations.h"
#include "ui/navigator/base_navigator.h"
#include "ui/navigator/navigator.h"
#include "ui/sheet/form_sheet_route.h"
#include "ui/sheet/side_sheet_route.h"
#include "ui/sheet/snap_sheet_route.h"
#include "ui/surface/surface_scope.h"
#include "ui/theme/theme_controller.h"
#include "ui/view/build_context.h"
#include "ui/view/sheet_provider.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

namespace tovrin {

namespace {

QColor sheetEntryScrim(const QQuickItem *context)
{
    // A null context counts as not being on an elevated surface.
    return ColorSchemeExtension::modalScrim(
        ThemeController::instance().schemeFor(context != nullptr && ElevatedSurfaceTheme::isIn(context)));
}

/// Wraps content in a SheetProvider of the type.
PageWrapper sheetEntryProvider(SheetType type)
{
    // The type is captured by value because the wrapper runs after this function has returned.
    return [type](QQuickItem *parent) -> QQuickItem * {
        auto *provider = new SheetProvider(parent);
        provider->setType(static_cast<int>(type));
        return provider;
    };
}

// Completes the result with an empty value before returning it, so that a caller waiting on it is
// not left hanging.
RouteResult sheetEntryNoNavigator(const char *entry)
{
    qWarning("%s: no navigator above the item", entry);
    RouteResult none;
    none.complete({});
    return none;
}

RouteResult showBottomSheet(QQuickItem *context, PageSpec builder)
{
    Navigator *navigator = sheetNavigatorOf(context);
    if (navigator == nullptr) {
        return sheetEntryNoNavigator("showSheet");
    }
    auto *route = new SnapSheetRoute(UiLocalizations::instance().close(), std::move(builder), sheetEntryScrim(context));
    // The result is taken before the push, while the navigator has not yet touched the route.
    RouteResult result = route->popped();
    navigator->push(route);
    return result;
}

RouteResult showSideSheet(QQuickItem *context, PageSpec builder)
{
    return showModalSideSheet(
        context, std::move(builder), sheetEntryScrim(context), sheetEntryProvider(SheetType::sideSheet));
}

RouteResult showFormSheetRoute(QQuickItem *context, PageSpec builder)
{
    Navigator *navigator = sheetNavigatorOf(context);
    if (navigator == nullptr) {
        return sheetEntryNoNavigator("showFormSheet");
    }
    auto *route = new FormSheetRoute(std::move(builder), sheetEntryScrim(context), UiLocalizations::instance().close());
    RouteResult result = route->popped();
    navigator->push(route);
    return result;
}

RouteResult pushSheetPage(QQuickItem *context, PageSpec builder)
{
    RouteResult result;
    // The callback completes its own copy of the result while the caller keeps another, so copies
    // of a RouteResult must share one completion.
    BaseNavigator::push(
        context, std::move(builder), [result](const QVariant &value) mutable { result.complete(value); },
        sheetEntryProvider(SheetType::page));
    return result;
}

void sheetEntryFromQml(SheetEntry entry, QQuickItem *context, QQmlComponent *page, bool fullPage, const QJSValue &done)
{
    // The page can stay open longer than the engine lives, so the pointer is guarded and checked
    // again when the result arrives. With a null context there is no engine and done is not
    // called.
    QPointer<QJSEngine> engine = context != nullptr ? qmlEngine(context) : nullptr;
    openSheetEntry(entry, context, PageSpec{page, {}}, ExtendProps{fullPage})
        .whenComplete([done, engine](const QVariant &result) {
            if (done.isCallable() && engine) {
                QJSValue(done).call({engine->toScriptValue(result)});
            }
        });
}

} // namespace

RouteResult openSheetEntry(SheetEntry entry, QQuickItem *context, PageSpec builder, ExtendProps props)
{
    // Read once: a view resized later leaves the sheet as it opened.
    const bool mobile = context != nullptr && BuildContextExtension::isMobileView(context);
    // Only showExtend looks at fullPage: with it set, a wide view gets a page instead of the side
    // sheet. A null context counts as wide.
    switch (entry) {
    case SheetEntry::showSheet:
        return mobile ? showBottomSheet(context, std::move(builder)) : showSideSheet(context, std::move(builder));
    case SheetEntry::showExtend:
        return mobile || props.fullPage ? pushSheetPage(context, std::move(builder))
                                        : showSideSheet(context, std::move(builder));
    case SheetEntry::showFormSheet:
        return mobile ? showBottomSheet(context, std::move(builder)) : showFormSheetRoute(context, std::move(builder));
    }
    return sheetEntryNoNavigator("openSheetEntry");
}

QCoro::Task<QVariant> showSheet(QQuickItem *context, PageSpec builder)
{
    // Not a coroutine itself: the sheet opens during this call, even if the returned task is
    // awaited later.
    return openSheetEntry(SheetEntry::showSheet, context, std::move(builder)).wait();
}

QCoro::Task<QVariant> showExtend(QQuickItem *context, PageSpec builder, ExtendProps props)
{
    return openSheetEntry(SheetEntry::showExtend, context, std::move(builder), props).wait();
}

QCoro::Task<QVariant> showFormSheet(QQuickItem *context, PageSpec builder)
{
    return openSheetEntry(SheetEntry::showFormSheet, context, std::move(builder)).wait();
}

void SheetsQml::showSheet(QQuickItem *context, QQmlComponent *page, const QJSValue &done)
{
    sheetEntryFromQml(SheetEntry::showSheet, context, page, false, done);
}

void SheetsQml::showExtend(QQuickItem *context, QQmlComponent *page, bool fullPage, const QJSValue &done)
{
    sheetEntryFromQml(SheetEntry::showExtend, context, page, fullPage, done);
}

void SheetsQml::showFormSheet(QQuickItem *context, QQmlComponent *page, const QJSValue &done)
{
    sheetEntryFromQml(SheetEntry::showFormSheet, context, page, false, done);
}

bool SheetsQml::canShow(QQuickItem *context)
{
    return context != nullptr && sheetNavigatorOf(context) != nullptr;
}

bool SheetsQml::close(QQuickItem *page, const QVariant &result)
{
    Route *route = Navigator::routeOf(page);
    Navigator *navigator = route != nullptr ? route->navigator() : nullptr;
    // pop takes no route, so a page whose route is not the current one is refused here; otherwise
    // another route would be closed in its place.
    if (navigator == nullptr || !route->isCurrent()) {
        return false;
    }
    return navigator->pop(result);
}

} // namespace tovrin
