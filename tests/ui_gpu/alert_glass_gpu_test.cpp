/*
 * Opens three alert dialogs over a busy page with glass on and saves a picture of each in light
 * and dark and in two languages, twelve in all. The fixture builds a navigator scene and connects
 * the shared dialogs object to it through a host. For each shot the test steps the animation by
 * hand, makes sure the glass program is loaded, grabs the window and closes the dialog again.
 * Language, colour scheme and dialog host outlive the scene, so the fixture resets them
 * afterwards.
 */
#include "alert_scenes.h"
#include "manual_animation_driver.h"
#include "navigator_scenes.h"
#include "qml_scene.h"

#include "common/dialogs/dialog.h"
#include "l10n/app_localizations.h"
#include "support/screenshot.h"
#include "ui/color/seeded_color_scheme.h"
#include "ui/dialog/alert_route.h"
#include "ui/dialog/kit_dialog_host.h"
#include "ui/liquid_glass/glass_program.h"
#include "ui/navigator/navigator.h"
#include "ui/theme/theme_controller.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace tovrin;
using tovrin::test::ManualAnimationDriver;
using tovrin::test::QmlScene;

namespace {

// Shared by the shots and the reset in TearDown, so the schemes differ in brightness alone.
const QColor alertGlassSeed(0x3b, 0x6e, 0xd8);

// A busy page (coloured bands under rows of text) in a root navigator with
// glass on, so the glass under an alert has something to bend and blur.
const QByteArray alertGlassScene = test::phoneNavigatorScene(test::bandedRowsPage, {}, {.glass = true});

class AlertGlassGpu : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene = std::make_unique<QmlScene>(alertGlassScene, QSize(400, 600));
        // A fatal failure here makes GoogleTest skip the test body, which uses the scene
        // unchecked; TearDown still runs.
        ASSERT_TRUE(scene->ok());
        dialogs.setHost(std::make_shared<KitDialogHost>());
    }
    void TearDown() override
    {
        dialogs.setHost(nullptr);
        // The loop ends on dark and zh_CN, and a failed assertion can leave it at any combination,
        // so both are set back here.
        ThemeController::instance().setColorScheme(seededColorScheme(Brightness::light, alertGlassSeed));
        loadStartupLocalizations(QStringLiteral("en"));
    }
    [[nodiscard]] Navigator *nav() const { return scene->root()->findChild<Navigator *>(QStringLiteral("nav")); }

    std::unique_ptr<QmlScene> scene;
};

// The message, the destructive confirmation and the form on glass, light
// and dark, in both languages.
TEST_F(AlertGlassGpu, Screenshots)
{
    // Uses the engine of the scene's own view, because the form's items are placed into that
    // scene.
    QQmlComponent form(scene->view().engine());
    form.setData(test::formDialogWithToggle, QUrl(QStringLiteral("qrc:/test/FormDialog.qml")));
    ASSERT_TRUE(form.isReady()) << form.errorString().toStdString();
    struct Shot {
        const char *name;
        std::function<void()> show;
    };
    // Each dialog is opened by a callback so that its texts are looked up after the loop has
    // switched the language.
    const Shot shots[] = {
        {"message", [] { (void)dialogs.showMessage(AppLocalizations::current().resetTip()); }},
        {"confirm-destructive",
            [] {
                MessageOptions options;
                options.destructive = true;
                (void)dialogs.showMessage(
                    AppLocalizations::current().deleteTip(AppLocalizations::current().rule()), options);
            }},
        {"form-toggle",
            [this, &form] {
                const AppLocalizations &l10n = AppLocalizations::current();
                // Local to this callback, so the builder below takes a copy; the form component
                // lives for the whole test and is captured by reference.
                const QVariantMap properties{
                    {QStringLiteral("title"), l10n.batchAdd()}, {QStringLiteral("hint"), l10n.batchListInputTip()}};
                (void)showFloatingDialog(nav(),
                    [&form, properties](QQuickItem *parent) { return buildAlertContent(&form, properties, parent); });
            }},
    };
    for (const char *locale : {"en", "zh_CN"}) {
        loadStartupLocalizations(QString::fromLatin1(locale));
        for (const bool dark : {false, true}) {
            ThemeController::instance().setColorScheme(
                seededColorScheme(dark ? Brightness::dark : Brightness::light, alertGlassSeed));
            for (const Shot &shot : shots) {
                // Must exist before the dialog opens, so that the opening animation runs on its
                // manual clock.
                ManualAnimationDriver driver;
                shot.show();
                driver.advanceBy(AlertMotionRouteMixin::durationMs);
                auto *route = qobject_cast<AlertRoute *>(nav()->currentRoute());
                ASSERT_NE(route, nullptr) << shot.name;
                QQuickItem *glass = test::findItem(route->content(), QStringLiteral("dialogGlass"));
                ASSERT_NE(glass, nullptr) << shot.name;
                EXPECT_TRUE(glass->isVisible()) << shot.name;
                // The glass program arrives through the event loop once a
                // pane first draws; the capture behind the pane is placed at
                // one frame and drawn through the glass at the next.
                (void)scene->grab();
                // Normally only the first shot waits, since the program stays loaded for the rest.
                // Waiting for failure as well ends the wait early when loading fails.
                if (!GlassProgram::loaded()) {
                    ASSERT_TRUE(test::waitFor([] { return GlassProgram::loaded() || GlassProgram::failed(); }));
                    ASSERT_TRUE(GlassProgram::loaded()) << "the glass program did not load";
                    // Nothing else in the scene changed, so the pane has to be marked for
                    // redrawing to pick up the program.
                    glass->update();
                    (void)scene->grab();
                }
                test::saveScreenshot(
                    QStringLiteral("dialog/%1-glass-%2.%3")
                        .arg(QString::fromLatin1(shot.name), dark ? QStringLiteral("dark") : QStringLiteral("light"),
                            QString::fromLatin1(locale)),
                    scene->grab());
                nav()->pop();
                // Runs 20 ms past the closing animation and then handles queued events, so the old
                // route is finished before the driver goes and the next dialog opens.
                driver.advanceBy(AlertMotionRouteMixin::durationMs + 20);
                QCoreApplication::processEvents();
            }
        }
    }
}

} // namespace
