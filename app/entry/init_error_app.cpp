/*
 * Turns a given window into an error page driven by a QML engine of its own. The run method sets
 * the colours, prepares the engine and the texts, then builds the root item around a state object
 * that carries the error and the two callbacks. The window's old content is hidden after the build
 * has succeeded, so a failed build leaves it visible.
 */
#include "entry/init_error_app.h"

#include "base/common_print.h"
#include "entry/app_network_factory.h"
#include "l10n/app_localizations.h"
#include "providers/app.h"
#include "ui/color/seeded_color_scheme.h"
#include "ui/theme/theme_controller.h"
#include "views/init_error/init_error_screen_state.h"

#include <QEvent>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace tovrin {

namespace {

/// The brand's seed: the error page never reads the user's settings.
constexpr QRgb initErrorSeed = 0xFF1F5EFF;

void applyInitErrorTheme()
{
    ThemeController::instance().setColorScheme(
        seededColorScheme(platformBrightness(), QColor::fromRgba(initErrorSeed)));
}

/// Follows the system's light or dark for as long as the page lives.
class InitErrorThemeFollow final : public QObject {
public:
    explicit InitErrorThemeFollow(QObject *parent)
        : QObject(parent)
    {
        qGuiApp->installEventFilter(this);
    }
    ~InitErrorThemeFollow() override { qGuiApp->removeEventFilter(this); }
    InitErrorThemeFollow(const InitErrorThemeFollow &) = delete;
    InitErrorThemeFollow &operator=(const InitErrorThemeFollow &) = delete;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A filter on the application object sees the events of other objects too, so the check on
        // watched keeps one palette change from rebuilding the scheme once per receiver.
        if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange) {
            applyInitErrorTheme();
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

bool InitErrorApp::run(QQuickWindow *window) const
{
    applyInitErrorTheme();
    // The system's light or dark follows into the page; its colours animate.
    new InitErrorThemeFollow(window);

    auto *engine = new QQmlEngine(window);
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    installAppNetworkFactory(*engine);
    // Texts loaded before the failure are kept.
    if (!AppLocalizations::hasCurrent()) {
        loadStartupLocalizations(std::nullopt);
    }
    auto *state = new InitErrorScreenState(error, stackTrace, clearData, exit);
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Tovrin/Views/InitErrorHost.qml")));
    QObject *root = component.createWithInitialProperties({{QStringLiteral("state"), QVariant::fromValue(state)}});
    auto *item = qobject_cast<QQuickItem *>(root);
    // Null covers both a failed creation and a root that is no visual item; deleting a null root
    // does nothing.
    if (item == nullptr) {
        commonPrint.log(QStringLiteral("build init error page failed: ") + component.errorString());
        delete root;
        delete state;
        return false;
    }
    for (QQuickItem *child : window->contentItem()->childItems()) {
        child->setVisible(false);
    }
    // The item now owns the state, so both go together.
    state->setParent(item);
    item->setParent(window->contentItem());
    // The QObject parent governs lifetime; without the visual parent nothing would be drawn.
    item->setParentItem(window->contentItem());
    item->setSize(window->size());
    // With item as context, the connection ends when the page is destroyed.
    QObject::connect(window, &QQuickWindow::widthChanged, item, [item, window] { item->setWidth(window->width()); });
    QObject::connect(window, &QQuickWindow::heightChanged, item, [item, window] { item->setHeight(window->height()); });
    window->setTitle(QStringLiteral("Tovrin VPN"));
    return true;
}

} // namespace tovrin
