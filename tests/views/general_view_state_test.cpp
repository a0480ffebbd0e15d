// The general page's and the tools page's rules without a window: the
// controller and authentication switches, the text rows' checks, the
// subtitles and the language choices.

#include "l10n/app_localizations.h"
#include "views/general/general_view_state.h"
#include "views/tools/tools_view_state.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tovrin;

namespace {

// The rules run here as plain functions on values, without a container. Their messages and labels
// are compared in English, so that language is loaded before each test.
class GeneralSettingRulesTest : public ::testing::Test {
protected:
    void SetUp() override { AppLocalizations::load(Locale{QStringLiteral("en"), std::nullopt, std::nullopt}); }

    static bool alphanumeric(const QString &text, int length)
    {
        // The pattern also matches an empty text; the length check is what refuses one.
        static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9]*$"));
        return text.size() == length && pattern.match(text).hasMatch();
    }
};

TEST_F(GeneralSettingRulesTest, TheControllerSwitchKeepsASecretExactlyWhileOpen)
{
    // The default config is closed and has no secret, so opening it must make one.
    PatchClashConfig closed;
    const PatchClashConfig opened = withExternalController(closed, true);
    EXPECT_EQ(opened.externalController, ExternalControllerStatus::open);
    EXPECT_TRUE(alphanumeric(opened.secret, 32)) << opened.secret.size();

    const PatchClashConfig shut = withExternalController(opened, false);
    EXPECT_EQ(shut.externalController, ExternalControllerStatus::close);
    EXPECT_TRUE(shut.secret.isEmpty());

    // Closing dropped the first secret, so opening again makes another; equal texts would mean the
    // old one was kept somewhere.
    const PatchClashConfig again = withExternalController(shut, true);
    EXPECT_TRUE(alphanumeric(again.secret, 32));
    EXPECT_NE(again.secret, opened.secret);

    PatchClashConfig stored;
    stored.secret = QStringLiteral("kept secret");
    EXPECT_EQ(withExternalController(stored, true).secret, QStringLiteral("kept secret"));
    // Only the switch and the secret change.
    PatchClashConfig expected = opened;
    // Undoing the two fields by hand and comparing whole configs catches a change in a field this
    // test does not name.
    expected.externalController = closed.externalController;
    expected.secret = closed.secret;
    EXPECT_EQ(expected, closed);
}

TEST_F(GeneralSettingRulesTest, AuthenticationOnMakesCredentialsOnlyWithoutAUserName)
{
    NetworkProps empty;
    const NetworkProps made = withAuthentication(empty, true);
    EXPECT_TRUE(made.authentication.enable);
    EXPECT_TRUE(alphanumeric(made.authentication.username, 8));
    EXPECT_TRUE(alphanumeric(made.authentication.password, 16));
    // A second call on the same empty props must give another password, so the made one is no
    // fixed text.
    EXPECT_NE(withAuthentication(empty, true).authentication.password, made.authentication.password);

    NetworkProps stored;
    // A user name is what marks credentials as stored; the pair then passes through unchanged.
    stored.authentication.username = QStringLiteral("me");
    stored.authentication.password = QStringLiteral("pw");
    const NetworkProps kept = withAuthentication(stored, true);
    EXPECT_TRUE(kept.authentication.enable);
    EXPECT_EQ(kept.authentication.username, u"me");
    EXPECT_EQ(kept.authentication.password, u"pw");

    // Off keeps the credentials for the next time.
    const NetworkProps off = withAuthentication(kept, false);
    EXPECT_FALSE(off.authentication.enable);
    EXPECT_EQ(off.authentication.username, u"me");
    EXPECT_EQ(off.authentication.password, u"pw");
}

TEST_F(GeneralSettingRulesTest, TheAccountLosesItsBlanksAtTheEndsAndEveryColon)
{
    // The colon divides name from password where the two are sent as one text, so it cannot stay
    // in the name. Blanks go at the ends alone: "a b" keeps its inner one, while ":: " is left
    // with nothing.
    const struct {
        const char *typed;
        const char *stored;
    } cases[] = {
        {" a:b:c ", "abc"},
        {":: ", ""},
        {"user", "user"},
        {"a b", "a b"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(normalizeAuthenticationAccount(QString::fromLatin1(c.typed)), QString::fromLatin1(c.stored))
            << c.typed;
    }
}

TEST_F(GeneralSettingRulesTest, TheTestUrlMustBeAWebUrlWithAHost)
{
    const struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"", "Test URL cannot be empty"},
        {"example.com", "Test URL must be a URL"},
        {"mailto:x@y", "Test URL must be a URL"},
        {"http://", "Test URL must be a URL"},
        {"https://www.gstatic.com/generate_204", nullptr},
        {"ftp://files.example.com/x", nullptr},
    };
    const AppLocalizations &l10n = currentAppLocalizations();
    for (const auto &c : cases) {
        const std::optional<QString> message = validateTestUrl(QString::fromLatin1(c.text), l10n);
        if (c.message == nullptr) {
            EXPECT_FALSE(message.has_value()) << c.text;
        } else {
            // A missing message becomes an empty text here, which equals none of the expected
            // ones.
            EXPECT_EQ(message.value_or(QString()), QString::fromLatin1(c.message)) << c.text;
        }
    }
    EXPECT_FALSE(validateTestUrl(GeneralViewState::defaultTestUrl(), l10n).has_value());
}

TEST_F(GeneralSettingRulesTest, HostsCountTheirEntriesAndLogLevelsKeepTheirOrder)
{
    const AppLocalizations &l10n = currentAppLocalizations();
    EXPECT_EQ(hostsSubtitle(0, l10n), u"None");
    EXPECT_EQ(hostsSubtitle(1, l10n), u"1 item");
    EXPECT_EQ(hostsSubtitle(3, l10n), u"3 items");

    // Labels are gathered in the order logLevels gives, so one comparison covers both the texts
    // and their order.
    QStringList labels;
    for (const QVariant &level : GeneralViewState::logLevels()) {
        labels.append(GeneralViewState::logLevelLabel(level));
    }
    EXPECT_EQ(labels, (QStringList{"debug", "info", "warning", "error", "silent"}));
    EXPECT_EQ(GeneralViewState::userAgentSubtitle(QString()), u"Default");
    EXPECT_EQ(GeneralViewState::userAgentSubtitle(QStringLiteral("agent/1")), u"agent/1");
}

TEST_F(GeneralSettingRulesTest, LanguageChoicesAreTheStoredTextOrTheSystemsLanguage)
{
    // A stored text that reads as a locale stays the choice even when it is not offered, and is
    // then its own label, as with "fr". A text that does not read as one falls back to the
    // system's language, shown as Default.
    const struct {
        std::optional<QString> stored;
        std::optional<QString> choice;
        const char *label;
    } cases[] = {
        {std::nullopt, std::nullopt, "Default"},
        {QStringLiteral("en"), QStringLiteral("en"), "English"},
        {QStringLiteral("zh_CN"), QStringLiteral("zh_CN"), "Simplified Chinese"},
        {QStringLiteral("fr"), QStringLiteral("fr"), "fr"},
        {QStringLiteral("zh_Hans_CN"), QStringLiteral("zh_Hans_CN"), "zh_Hans_CN"},
        // Four parts read as no locale.
        {QStringLiteral("a_b_c_d"), std::nullopt, "Default"},
    };
    for (const auto &c : cases) {
        const std::optional<QString> choice = localeChoiceOf(c.stored);
        EXPECT_EQ(choice, c.choice) << c.stored.value_or(QStringLiteral("null")).toStdString();
        EXPECT_EQ(localeChoiceLabel(choice), QString::fromLatin1(c.label));
    }
    const QVariantList options = ToolsViewState::localeOptions();
    // The view tests pick menu entries by these positions: 1 is English and 2 is Simplified
    // Chinese.
    ASSERT_EQ(options.size(), 3);
    EXPECT_TRUE(options[0].isNull());
    EXPECT_EQ(options[1].toString(), u"en");
    EXPECT_EQ(options[2].toString(), u"zh_CN");
}

} // namespace
