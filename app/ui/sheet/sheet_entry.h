#pragma once

// The three ways screens open sheets, forms and drill-down pages. The kit
// picks the presentation by the view, once, when the sheet opens: on a
// phone-sized view the snap bottom sheet (a full page for showExtend); on a
// wide view the side sheet, the centred form sheet, or a full page.

#include "ui/navigator/page_route.h"
#include "ui/navigator/route_result.h"

#include <QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QQmlComponent>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

/// The options of showExtend.
struct ExtendProps {
    /// A full page on wide views too.
    bool fullPage = false;
};

/// Which presentation an entry point chose.
enum class SheetEntry { showSheet, showExtend, showFormSheet };

/// A sheet: the snap bottom sheet on a phone-sized view, else the side sheet.
[[nodiscard]] QCoro::Task<QVariant> showSheet(QQuickItem *context, PageSpec builder);
/// A drill-down page: a full page on a phone-sized view or with the flag,
/// else the side sheet.
[[nodiscard]] QCoro::Task<QVariant> showExtend(QQuickItem *context, PageSpec builder, ExtendProps props = {});
/// A form: the snap bottom sheet on a phone-sized view, else the form sheet.
[[nodiscard]] QCoro::Task<QVariant> showFormSheet(QQuickItem *context, PageSpec builder);

/// The entry points with the result as a RouteResult (what the tasks above
/// wait on): `entry` names the one to run.
RouteResult openSheetEntry(SheetEntry entry, QQuickItem *context, PageSpec builder, ExtendProps props = {});

/// @brief The entry points for QML: `Sheets.showSheet(context, page, done)`,
/// `Sheets.showExtend(context, page, fullPage, done)` and
/// `Sheets.showFormSheet(context, page, done)`, where `page` is a Component
/// and `done(result)` runs once it closes (undefined without a result).
/// `canShow(context)` tells whether a navigator is there to show them on;
/// `close(page, result)` pops the sheet or page that holds `page` when it
/// is the current one.
class SheetsQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Sheets)
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE static void showSheet(QQuickItem *context, QQmlComponent *page, const QJSValue &done = {});
    Q_INVOKABLE static void showExtend(
        QQuickItem *context, QQmlComponent *page, bool fullPage, const QJSValue &done = {});
    Q_INVOKABLE static void showFormSheet(QQuickItem *context, QQmlComponent *page, const QJSValue &done = {});
    Q_INVOKABLE static bool canShow(QQuickItem *context);
    Q_INVOKABLE static bool close(QQuickItem *page, const QVariant &result);
};

} // namespace tovrin
