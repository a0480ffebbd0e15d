/*
 * Checks the view texts and formatters from C++ and through QML bindings, and the colour the kit
 * picks for a well. The text tests load a locale into AppLocalizations, which is shared by the
 * whole process, and then read TovrinTexts directly or through a component compiled from a string.
 * The colour test builds nested surface scopes and compares the result for an item in each of them
 * with the theme's scheme.
 */
#include "l10n/app_localizations.h"
#include "service_screen_bench.h"
#include "tovrin/views/texts/tovrin_texts.h"
#include "tovrin/views/tovrin_kit.h"
#include "ui/surface/surface_level.h"
#include "ui/theme/theme_controller.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

namespace tovrin {
namespace {

const Locale kTextsEnglish{QStringLiteral("en"), std::nullopt, std::nullopt};
const Locale kTextsChinese{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")};

class TovrinTextsTest : public ::testing::Test {
protected:
    // The loaded locale outlives a test, so it is reset here to keep the next one from starting in
    // Chinese.
    ~TovrinTextsTest() override { AppLocalizations::resetForTests(); }
};

TEST_F(TovrinTextsTest, PairsFollowTheLanguageAndWordsStay)
{
    struct Case {
        Locale locale;
        const char *retry;
        const char *syncing;
    };
    for (const Case &c : {Case{kTextsEnglish, "Retry", "Syncing your subscription, try again in a moment"},
             Case{kTextsChinese, "重试", "正在同步订阅，请稍候再试"}}) {
        AppLocalizations::load(c.locale);
        EXPECT_EQ(TovrinTexts::retry(), QString::fromUtf8(c.retry));
        EXPECT_EQ(TovrinTexts::syncingSubscription(), QString::fromUtf8(c.syncing));
        // From here on the expected words are the same for both locales: they are not translated.
        EXPECT_EQ(TovrinTexts::stateOn(), QStringLiteral("ON"));
        EXPECT_EQ(TovrinTexts::vpnServer(), QStringLiteral("VPN Server"));
        EXPECT_EQ(TovrinTexts::brandName(), QStringLiteral("Tovrin"));
    }
}

TEST_F(TovrinTextsTest, QmlBindingsFollowALanguageChange)
{
    // Loaded before the component is created, so that the first evaluation of the bindings already
    // gives the English text.
    AppLocalizations::load(kTextsEnglish);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport Tovrin.ServiceScreens\n"
                      "QtObject { property string retry: TovrinTexts.retry; property string word: TovrinTexts.stateOff;"
                      " property string money: TovrinKit.formatMoney(-5); property string traffic: "
                      "TovrinKit.formatTraffic(1536); property string date: TovrinKit.formatDate(null);"
                      " property string notice: TovrinKit.plainText('<p>a</p><p>b</p>') }",
        QUrl());
    // create() hands ownership to the caller. Declared after the engine, the object is destroyed
    // before it.
    std::unique_ptr<QObject> texts(component.create());
    ASSERT_TRUE(texts) << component.errorString().toStdString();
    EXPECT_EQ(texts->property("retry").toString(), QStringLiteral("Retry"));
    // The object is not created again: the retry binding itself has to notice the new locale and
    // evaluate anew.
    AppLocalizations::load(kTextsChinese);
    EXPECT_EQ(texts->property("retry").toString(), QStringLiteral("重试"));
    EXPECT_EQ(texts->property("word").toString(), QStringLiteral("OFF"));
    // Money is given in hundredths: -5 / 100 = -0.05, with the sign after the currency mark.
    EXPECT_EQ(texts->property("money").toString(), QStringLiteral("¥-0.05"));
    // Traffic is divided by 1024: 1536 / 1024 = 1.5.
    EXPECT_EQ(texts->property("traffic").toString(), QStringLiteral("1.5KB"));
    EXPECT_EQ(texts->property("date").toString(), QStringLiteral("-"));
    EXPECT_EQ(texts->property("notice").toString(), QStringLiteral("a\nb"));
}

// The well is one tier above the view's own surface.
TEST(TovrinWellColor, IsTheTierAboveTheSurroundings)
{
    QQuickWindow window;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Tovrin.Ui\nItem {"
                      " Item { objectName: 'page' }"
                      " SurfaceScope { level: SurfaceLevel.Card; Item { objectName: 'card' } }"
                      " SurfaceScope { level: SurfaceLevel.Block; Item { objectName: 'block' } }"
                      " SurfaceScope { level: SurfaceLevel.Inset; Item { objectName: 'inset' } } }",
        QUrl());
    std::unique_ptr<QObject> made(component.create());
    ASSERT_TRUE(made) << component.errorString().toStdString();
    auto *root = qobject_cast<QQuickItem *>(made.get());
    // Sets the visual parent only, which places the items in a window; `made` still owns the root.
    root->setParentItem(window.contentItem());
    const ColorScheme scheme = ThemeController::instance().schemeFor(false);
    // Pairs an item's name with the level expected for its well. Each goes one tier up, page to
    // card, card to block and block to inset, and inset stays at inset because it is the last
    // tier.
    const std::pair<const char *, SurfaceLevel> cases[] = {
        {"page", SurfaceLevel::card},
        {"card", SurfaceLevel::block},
        {"block", SurfaceLevel::inset},
        {"inset", SurfaceLevel::inset},
    };
    for (const auto &[name, well] : cases) {
        QQuickItem *view = test::ScreenWindow::findIn(root, QString::fromLatin1(name));
        ASSERT_NE(view, nullptr) << name;
        EXPECT_EQ(TovrinKit::tovrinWellColor(view), SurfaceLevelExt::colorOf(well, scheme)) << name;
    }
    root->setParentItem(nullptr);
}

} // namespace
} // namespace tovrin
