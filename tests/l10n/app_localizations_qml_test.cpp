/*
 * Checks that texts bound in QML follow the language loaded from C++, using small documents
 * compiled from memory. The fixture clears the shared localization state, registers the QML types
 * and loads English before each test, then create() builds an object on the fixture's own engine.
 * Tests read results back as properties by name, so no window has to be shown.
 */
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_qml.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>

using namespace tovrin;

namespace {

class L10nQmlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resetting comes first so a language left by an earlier test cannot leak in. The types
        // must be registered before create() runs, because the import is resolved when the
        // document is compiled.
        AppLocalizations::resetForTests();
        registerL10nQmlTypes();
        AppLocalizations::load(Locale{"en", std::nullopt, std::nullopt});
    }
    void TearDown() override { AppLocalizations::resetForTests(); }

    std::unique_ptr<QObject> create(const QByteArray &qml)
    {
        QQmlComponent component(&engine_);
        component.setData(qml, QUrl(QStringLiteral("qrc:/l10n_test.qml")));
        std::unique_ptr<QObject> object(component.create());
        // An ASSERT cannot be used in a function that returns a value, so a failure here still
        // returns null and each caller checks again before using the object.
        EXPECT_NE(object, nullptr) << component.errorString().toStdString();
        return object;
    }

    QQmlEngine engine_;
};

} // namespace

TEST_F(L10nQmlTest, BoundTextsFollowTheLoadedLanguage)
{
    auto item = create(R"(
import QtQuick
import Tovrin.L10n
Text {
    property string withArgument: L10n.portTip(L10n.mixedPort)
    property string plural: L10n.itemsCount(2)
    property string locale: L10n.localeName
    text: L10n.save
}
)");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->property("text").toString(), QStringLiteral("Save"));
    EXPECT_EQ(item->property("withArgument").toString(), QStringLiteral("Mixed port must be between 1024 and 49151"));
    EXPECT_EQ(item->property("plural").toString(), QStringLiteral("2 items"));

    // Nothing touches the item between this load and the reads below, so the new texts show that
    // the bindings were evaluated again by themselves.
    AppLocalizations::load(Locale{"zh", "Hans", "CN"});
    EXPECT_EQ(item->property("text").toString(), QStringLiteral("保存"));
    EXPECT_EQ(item->property("withArgument").toString(), QStringLiteral("混合端口 必须在 1024 到 49151 之间"));
    EXPECT_EQ(item->property("plural").toString(), QStringLiteral("2 项"));
    EXPECT_EQ(item->property("locale").toString(), QStringLiteral("zh_Hans_CN"));

    AppLocalizations::load(Locale{"en", std::nullopt, "GB"});
    EXPECT_EQ(item->property("text").toString(), QStringLiteral("Save"));
}

TEST_F(L10nQmlTest, KeywordKeysAndUnknownKeys)
{
    // The QML key is the plain word delete, while the C++ names carry a trailing underscore. An
    // unknown key reads as empty text.
    auto item = create(R"(
import QtQml
import Tovrin.L10n
QtObject {
    property string del: L10n["delete"]
    property string unknown: L10n.format("noSuchKey", [])
}
)");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->property("del").toString(), QStringLiteral("Delete"));
    EXPECT_EQ(item->property("unknown").toString(), QString());
}

TEST_F(L10nQmlTest, OfFindsTheScopeOfAnEngine)
{
    auto item = create("import QtQml\nimport Tovrin.L10n\nQtObject { property string t: L10n.tip }");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(AppLocalizations::maybeOf(item.get()).has_value());
    EXPECT_EQ(AppLocalizations::of(&engine_).tip(), QStringLiteral("Tip"));
    // This object was not created by any QML engine, so maybeOf() finds no scope and of() throws
    // instead of returning defaults.
    QObject loose;
    EXPECT_FALSE(AppLocalizations::maybeOf(&loose).has_value());
    EXPECT_THROW((void)AppLocalizations::of(&loose), std::logic_error);
}
