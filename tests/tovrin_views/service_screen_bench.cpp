/*
 * Hosts QML screens in a real QQuickView for the tests and saves pictures of them. startScreens()
 * starts the container, makes the window and installs the container in its engine; only then can
 * show() apply a look, load a screen and wait for it to be exposed. The look last applied is kept,
 * because screenshot() builds the file name from it. The theme controller is shared beyond one
 * window, so the window's destructor sets it back to light.
 */
#include "service_screen_bench.h"

#include "routes_at_rest.h"

#include "common/dialogs/dialog.h"
#include "l10n/app_localizations.h"
#include "state/provider_scope.h"
#include "support/item_lookup.h"
#include "support/screenshot.h"
#include "ui/color/seeded_color_scheme.h"
#include "ui/surface/surface_level.h"
#include "ui/theme/theme_controller.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

// The suite's static QML modules, imported once for all its files (unity
// batches put several of them into one translation unit).
Q_IMPORT_QML_PLUGIN(Tovrin_ServiceScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovrin_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tovrin_StatePlugin)
Q_IMPORT_QML_PLUGIN(Tovrin_ServicePlugin)
Q_IMPORT_QML_PLUGIN(Tovrin_WorldMapPlugin)
Q_IMPORT_QML_PLUGIN(Tovrin_ViewsPlugin)

namespace tovrin::test {
namespace {

const QColor kBenchSeed = QColor::fromRgba(0xFF3A7BD5);

// minimum leaves the switch for the last return, which also serves a value with no case of its
// own.
QSize benchWindowSize(ScreenSize size)
{
    switch (size) {
    case ScreenSize::mobile:
        return {390, 844};
    case ScreenSize::desktop:
        return {1280, 800};
    case ScreenSize::standard:
        return {440, 600};
    case ScreenSize::minimum:
        break;
    }
    return {380, 400};
}

// Only zh_CN is split. Another name goes whole into the first field, so "en" works, but a further
// name with a region needs its own branch.
Locale benchLocaleOf(const QString &name)
{
    if (name == u"zh_CN") {
        return Locale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")};
    }
    return Locale{name, std::nullopt, std::nullopt};
}

} // namespace

// Scrolls the nearest Flickable ancestor vertically, by as little as needed, and tells whether the
// whole item then lies in view. With top 900, height 50, a 600 high flickable at 0 and content of
// 1200, the bottom at 950 is past 600, so contentY becomes 350. An item taller than the flickable
// yields false.
bool scrollsIntoWindow(QQuickItem *item)
{
    if (item == nullptr || item->window() == nullptr) {
        return false;
    }
    QQuickItem *flick = item->parentItem();
    while (flick != nullptr && !flick->inherits("QQuickFlickable")) {
        flick = flick->parentItem();
    }
    QRectF view(QPointF(0, 0), QSizeF(item->window()->size()));
    if (flick != nullptr) {
        auto *content = flick->property("contentItem").value<QQuickItem *>();
        // Measured in the content item, so the value does not depend on the current scroll and
        // compares directly with contentY.
        const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
        const qreal shown = flick->property("contentY").toReal();
        // Content shorter than the flickable would give a negative limit; zero keeps the clamps
        // below valid.
        const qreal limit = std::max(0.0, flick->property("contentHeight").toReal() - flick->height());
        if (top + item->height() > shown + flick->height()) {
            flick->setProperty("contentY", std::clamp(top + item->height() - flick->height(), 0.0, limit));
        } else if (top < shown) {
            flick->setProperty("contentY", std::clamp(top, 0.0, limit));
        }
        view = view.intersected(flick->mapRectToScene(QRectF(0, 0, flick->width(), flick->height())));
    }
    // Mapped after the scroll, which moves the item in the scene. Half a pixel is trimmed from
    // each side so that rounding does not count as clipped.
    const QRectF placed = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return item->isVisible() && view.contains(placed.adjusted(0.5, 0.5, -0.5, -0.5));
}

// Two locales, two sizes and two brightnesses make eight looks.
std::vector<ScreenLook> everyScreenLook()
{
    std::vector<ScreenLook> looks;
    for (const char *locale : {"en", "zh_CN"}) {
        for (const ScreenSize size : {ScreenSize::mobile, ScreenSize::desktop}) {
            for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
                looks.push_back(ScreenLook{size, QString::fromLatin1(locale), brightness});
            }
        }
    }
    return looks;
}

ScreenWindow::ScreenWindow()
    : view_(std::make_unique<QQuickView>())
{
    view_->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The root follows the window's size, so apply() can resize a screen that is already loaded.
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
}

ScreenWindow::~ScreenWindow()
{
    // The view goes first, so no loaded screen reacts to the theme change below.
    view_.reset();
    ThemeController::instance().setColorScheme(seededColorScheme(Brightness::light, kBenchSeed));
}

void ScreenWindow::apply(const ScreenLook &look)
{
    look_ = look;
    AppLocalizations::load(benchLocaleOf(look.locale));
    const ColorScheme scheme = seededColorScheme(look.brightness, kBenchSeed);
    ThemeController::instance().setColorScheme(scheme);
    view_->setColor(SurfaceLevelExt::colorOf(SurfaceLevel::page, scheme));
    view_->resize(benchWindowSize(look.size));
}

QQuickItem *ScreenWindow::show(const QUrl &source, const ScreenLook &look, const QVariantMap &properties)
{
    apply(look);
    // Initial properties count only for a root created afterwards, so they precede setSource().
    // The look is applied earlier still, so the screen is created under it.
    view_->setInitialProperties(properties);
    view_->setSource(source);
    if (view_->status() != QQuickView::Ready) {
        // ADD_FAILURE does not end the test, so callers must check for null. A window that is
        // never exposed is reported too, but its root is still returned.
        ADD_FAILURE() << "cannot load " << source.toString().toStdString() << ": "
                      << view_->errors().value(0).toString().toStdString();
        return nullptr;
    }
    view_->show();
    if (!QTest::qWaitForWindowExposed(view_.get())) {
        ADD_FAILURE() << "the window was never exposed";
    }
    settle();
    return view_->rootObject();
}

void ScreenWindow::settle(int milliseconds)
{
    // qWait() keeps processing events, so timers, animations and queued calls go on meanwhile.
    QTest::qWait(milliseconds);
}

QImage ScreenWindow::grab()
{
    return view_->grabWindow();
}

void ScreenWindow::screenshot(const QString &screen, const QString &state)
{
    QStringList states;
    if (!state.isEmpty()) {
        states << state;
    }
    if (look_.brightness == Brightness::dark) {
        states << QStringLiteral("dark");
    }
    // "servers" with state "signed-out" in dark gives "servers-signed-out-dark"; light adds
    // nothing, so a light look without a state has no suffix.
    const QString suffix = states.isEmpty() ? QString() : QLatin1Char('-') + states.join(u'-');
    const QString size = look_.size == ScreenSize::mobile ? QStringLiteral("mobile")
        : look_.size == ScreenSize::desktop               ? QStringLiteral("desktop")
        : look_.size == ScreenSize::standard              ? QStringLiteral("default")
                                                          : QStringLiteral("minimum");
    // A screen shows settled: a dialog or page that just opened has ended
    // its entrance.
    EXPECT_TRUE(waitForRoutesAtRest(*view_)) << screen.toStdString() << " " << state.toStdString();
    saveScreenshot(QStringLiteral("service/%1%2.%3.%4").arg(screen, suffix, look_.locale, size), grab());
}

QQuickItem *ScreenWindow::find(const QString &objectName) const
{
    return findItem(root(), objectName);
}

QQuickItem *ScreenWindow::findIn(QQuickItem *item, const QString &objectName)
{
    return findItem(item, objectName);
}

void ServiceScreenTest::SetUp()
{
    ServiceStateTest::SetUp();
    dialogs.setHost(notices);
    dialogs.setUrlOpener([this](const QUrl &url) { openedLinks.append(url); });
    // The clipboard belongs to the application, so text copied by an earlier test could otherwise
    // be read here.
    QGuiApplication::clipboard()->clear();
}

void ServiceScreenTest::TearDown()
{
    // The window's engine was given the container, so it goes before the base teardown.
    window.reset();
    // The opener captures this fixture and must not outlast it.
    dialogs.setUrlOpener({});
    dialogs.setHost(nullptr);
    ServiceStateTest::TearDown();
}

ProviderContainer &ServiceScreenTest::startScreens(std::vector<BuildOverride> extra)
{
    ProviderContainer &started = start(std::move(extra));
    window = std::make_unique<ScreenWindow>();
    // Installed before a screen is loaded, so the container is in place when its items are
    // created.
    ProviderScope::install(*window->view().engine(), started);
    return started;
}

QString ServiceScreenTest::clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

} // namespace tovrin::test
