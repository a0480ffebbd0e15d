#include "app_entry.h"

#include "base/common_print.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_qml.h"
#include "ui/font/app_font.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>

// The kit's QML module is linked in statically.
Q_IMPORT_QML_PLUGIN(Tovrin_UiPlugin)

namespace {

// The product's name is a brand, not a message: it reads the same in every language.
constexpr auto kAppName = "Tovrin VPN";

// The engine lives as long as the window it renders into.
QQmlEngine *engineFor(QQuickWindow *window)
{
    auto *engine = new QQmlEngine(window);
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    return engine;
}

} // namespace

int tovrinAppMain(QQuickWindow *window)
{
    using namespace tovrin;
    if (window == nullptr) {
        commonPrint.log(QStringLiteral("tovrinAppMain failed: no window"));
        return 1;
    }
    // Until the settings document is read at start-up, follow the system's languages.
    loadStartupLocalizations(std::nullopt);
    registerL10nQmlTypes();
    // The bundled family names map onto the system's fonts; the theme's
    // fallbacks pick the Han fonts of the user's languages.
    QList<QLocale> locales;
    for (const QString &name : QLocale::system().uiLanguages()) {
        locales.append(QLocale(name));
    }
    applyAppFont(std::nullopt, appFontFamilyFallback(std::nullopt, locales));
    QQmlEngine *engine = engineFor(window);
    engine->rootContext()->setContextProperty(QStringLiteral("appName"), QString::fromUtf8(kAppName));
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Tovrin/Main.qml")));
    QObject *root = component.create();
    auto *item = qobject_cast<QQuickItem *>(root);
    if (item == nullptr) {
        commonPrint.log(QStringLiteral("build scene failed: ") + component.errorString());
        delete root;
        return 2;
    }
    item->setParent(window->contentItem());
    item->setParentItem(window->contentItem());
    item->setSize(window->size());
    QObject::connect(window, &QQuickWindow::widthChanged, item, [item, window] { item->setWidth(window->width()); });
    QObject::connect(window, &QQuickWindow::heightChanged, item, [item, window] { item->setHeight(window->height()); });
    window->setTitle(QString::fromUtf8(kAppName));
    window->show();
    return 0;
}
