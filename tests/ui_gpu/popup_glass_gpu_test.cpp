#include "manual_animation_driver.h"
#include "navigator_scenes.h"
#include "qml_scene.h"

#include "l10n/app_localizations.h"
#include "support/screenshot.h"
#include "ui/color/seeded_color_scheme.h"
#include "ui/liquid_glass/glass_program.h"
#include "ui/navigator/navigator.h"
#include "ui/popup/common_popup_route.h"
#include "ui/popup/popup_card_node.h"
#include "ui/popup/popup_morph.h"
#include "ui/theme/theme_controller.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <memory>

using namespace tovrin;
using tovrin::test::ManualAnimationDriver;
using tovrin::test::QmlScene;

namespace {

const QColor popupGlassSeed(0x3b, 0x6e, 0xd8);

// Coloured bands under rows of text in a root navigator with glass on, and
// three rows to open over them. The route draws the glass card while the
// content fades in; once open, a menu draws its own.
const QByteArray popupGlassScene = test::phoneNavigatorScene(test::bandedRowsPage, R"(
    Component {
        id: popupContent
        Item {
            implicitWidth: 220
            implicitHeight: 168
            Column {
                x: 20; y: 20; spacing: 24
                AppText { text: UiLocalizations.search }
                AppText { text: UiLocalizations.sort }
                AppText { text: UiLocalizations.close }
            }
        }
    }
    function contentComponent() { return popupContent; }
)",
    {.glass = true});

class PopupGlassGpu : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene = std::make_unique<QmlScene>(popupGlassScene, QSize(400, 600));
        ASSERT_TRUE(scene->ok());
    }
    void TearDown() override
    {
        ThemeController::instance().setColorScheme(seededColorScheme(Brightness::light, popupGlassSeed));
        loadStartupLocalizations(QStringLiteral("en"));
    }
    [[nodiscard]] Navigator *nav() const { return scene->root()->findChild<Navigator *>(QStringLiteral("nav")); }

    CommonPopupRoute *open()
    {
        QVariant component;
        QMetaObject::invokeMethod(scene->root(), "contentComponent", Q_RETURN_ARG(QVariant, component));
        auto *c = qvariant_cast<QQmlComponent *>(component);
        auto builder = [c](QQuickItem *parent) -> QQuickItem * {
            QObject *object = c->beginCreate(c->creationContext());
            auto *item = qobject_cast<QQuickItem *>(object);
            QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
            item->setParent(parent);
            item->setParentItem(parent);
            c->completeCreate();
            return item;
        };
        auto *route = new CommonPopupRoute([] { return std::optional(QRectF(200, 180, 160, 44)); },
            QStringLiteral("Dismiss"), builder, PopupPlacement::overAnchorEnd, {});
        return showPopup(nav(), route);
    }

    std::unique_ptr<QmlScene> scene;
};

// The popup's glass card at 30 % of its opening, light and dark, in both
// languages.
TEST_F(PopupGlassGpu, Screenshots)
{
    for (const char *locale : {"en", "zh_CN"}) {
        loadStartupLocalizations(QString::fromLatin1(locale));
        for (const bool dark : {false, true}) {
            ThemeController::instance().setColorScheme(
                seededColorScheme(dark ? Brightness::dark : Brightness::light, popupGlassSeed));
            const QString suffix = QStringLiteral("%1.%2").arg(
                dark ? QStringLiteral("dark") : QStringLiteral("light"), QString::fromLatin1(locale));
            ManualAnimationDriver driver;
            CommonPopupRoute *route = open();
            ASSERT_NE(route, nullptr);
            // The entry's clock starts at its second frame.
            ASSERT_TRUE(test::waitFor([route] { return !route->controller()->muted(); }, 10000));
            driver.advanceBy(225);
            // Asked to draw again once the program is there.
            auto *glass = const_cast<PopupGlassPane *>(route->morph()->glassPane());
            ASSERT_NE(glass, nullptr);
            EXPECT_TRUE(glass->isVisible());
            // The glass program arrives through the event loop once a pane
            // first draws; the capture behind it is drawn at the next frame.
            (void)scene->grab();
            if (!GlassProgram::loaded()) {
                ASSERT_TRUE(test::waitFor([] { return GlassProgram::loaded() || GlassProgram::failed(); }));
                ASSERT_TRUE(GlassProgram::loaded()) << "the glass program did not load";
                glass->update();
                (void)scene->grab();
            }
            test::saveScreenshot(QStringLiteral("popup/route-glass-opening-30-") + suffix, scene->grab());
            nav()->pop();
            driver.advanceBy(400);
            QCoreApplication::processEvents();
        }
    }
}

// The opening blurs its content on coarse texels only while sigma is at
// least the layer's half sigma (the first frames), at full resolution below
// it, and once open draws it with no layer and no blur at all.
TEST_F(PopupGlassGpu, TheOpeningBlursCoarselyOnlyWhileSigmaIsLarge)
{
    ManualAnimationDriver driver;
    CommonPopupRoute *route = open();
    ASSERT_NE(route, nullptr);
    ASSERT_TRUE(test::waitFor([route] { return !route->controller()->muted(); }, 10000));
    const PopupMorph *morph = route->morph();
    const auto *blur = morph->contentLayer()->property("blur").value<QObject *>();
    ASSERT_NE(blur, nullptr);
    const double half = blur->property("halfSigma").toDouble();
    bool sawCoarse = false;
    bool sawFine = false;
    for (int ms = 0; ms < 800; ms += 10) {
        driver.advanceBy(10);
        (void)scene->grab();
        const double sigma = morph->contentSigma();
        const int coarseness = blur->property("coarseness").toInt();
        EXPECT_EQ(coarseness > 1, sigma >= half) << ms << " ms, sigma " << sigma;
        sawCoarse = sawCoarse || coarseness > 1;
        sawFine = sawFine || (coarseness == 1 && blur->property("blurring").toBool());
    }
    EXPECT_TRUE(sawCoarse);
    EXPECT_TRUE(sawFine);
    EXPECT_FALSE(morph->frame().has_value());
    EXPECT_FALSE(morph->layered());
    EXPECT_FALSE(blur->property("blurring").toBool());
    EXPECT_EQ(blur->property("coarseness").toInt(), 1);
}

} // namespace
