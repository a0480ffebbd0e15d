/*
 * Checks the sign-in form validators and the two API route helpers against fixed inputs and
 * expected results. The form tests walk tables whose rows pair an input with the single message it
 * must give, or nullopt when it is accepted. Rows with several faults show which check runs first.
 * Messages are compared as literal text, so the fixture loads English before each test and resets
 * the localizations after it. One test switches to Chinese halfway and relies on that reset.
 */
#include "tovrin/views/tovrin_api_selector_state.h"
#include "tovrin/views/tovrin_sign_in_checks.h"

#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// Literal English texts shared by the tables, so they match only while the fixture's English is
// loaded.
const QString kChecksEmailMissing = QStringLiteral("Enter your email address");
const QString kChecksEmailInvalid = QStringLiteral("Enter a valid email address");

// Turns both sides of a comparison into a std::string that gtest can print. An accepted input
// reads "(none)", so it can't be confused with an empty message.
std::string checksShown(const std::optional<QString> &message)
{
    return message ? message->toStdString() : std::string("(none)");
}

class SignInChecksTest : public ::testing::Test {
protected:
    void SetUp() override { AppLocalizations::load(Locale{"en", std::nullopt, std::nullopt}); }
    // Runs after the test that loads Chinese too, so its language doesn't carry over into tests
    // that run later in the same process.
    void TearDown() override { AppLocalizations::resetForTests(); }
};

TEST_F(SignInChecksTest, EmailAddresses)
{
    const struct {
        const char *email;
        std::optional<QString> message;
    } cases[] = {
        {"", kChecksEmailMissing},
        {"demo@tovrin.test", std::nullopt},
        {"a@b.c", std::nullopt},
        {"demo@localhost", kChecksEmailInvalid},
        {"demo.tovrin.test", kChecksEmailInvalid},
        {"de mo@tovrin.test", kChecksEmailInvalid},
        {"demo@tov rin.test", kChecksEmailInvalid},
        {"demo@@tovrin.test", kChecksEmailInvalid},
        {"demo@tovrin@test.com", kChecksEmailInvalid},
        {"demo@tovrin.", kChecksEmailInvalid},
        {"@tovrin.test", kChecksEmailInvalid},
        {"demo\t@tovrin.test", kChecksEmailInvalid},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(checksShown(validateEmail(QString::fromUtf8(c.email))), checksShown(c.message)) << c.email;
    }
}

// The e-mail is checked first: an empty e-mail with an empty password
// reports only the e-mail; a password is taken as typed, spaces and all.
TEST_F(SignInChecksTest, SignIn)
{
    // "nope" with no password has two faults but reports the address alone. The password is asked
    // for once the address has passed.
    const struct {
        const char *email;
        const char *password;
        std::optional<QString> message;
    } cases[] = {
        {"", "", kChecksEmailMissing},
        {"nope", "", kChecksEmailInvalid},
        {"demo@tovrin.test", "", QStringLiteral("Enter your password")},
        {"demo@tovrin.test", " ", std::nullopt},
        {"demo@tovrin.test", "tovrin-demo", std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(checksShown(validateLogin(QString::fromUtf8(c.email), QString::fromUtf8(c.password))),
            checksShown(c.message))
            << c.email << " / " << c.password;
    }
}

TEST_F(SignInChecksTest, RegistrationRulesInTheirOrder)
{
    // The default settings demand no code, no invite and no particular domain: the second row
    // passes with code and invite both empty.
    const GuestConfig open;
    GuestConfig strict;
    strict.isEmailVerify = true;
    strict.isInviteForce = true;
    strict.emailWhitelistSuffix = {QStringLiteral("tovrin.test"), QStringLiteral("mail.cn")};
    // Takes the fields in the order of the form's members: email, code, password, confirmation,
    // invite.
    const auto form
        = [](const char *email, const char *code, const char *password, const char *confirmation, const char *invite) {
              return TovrinAccountForm{QString::fromUtf8(email), QString::fromUtf8(code), QString::fromUtf8(password),
                  QString::fromUtf8(confirmation), QString::fromUtf8(invite)};
          };
    // The message lists the allowed domains in their configured order, joined with a comma and a
    // space.
    const QString domains = QStringLiteral("Only these email domains are allowed: tovrin.test, mail.cn");
    // Passwords are measured and compared untrimmed: " 234567 " has eight characters and passes, "
    // 23456 " has seven and fails, and one trailing space in the confirmation is a mismatch. The
    // address is trimmed first, while a code or invite of spaces counts as missing. A domain must
    // match an entry exactly, so "TOVRIN.test" and "sub.tovrin.test" are both refused. The domain
    // is checked before the code.
    const struct {
        TovrinAccountForm form;
        const GuestConfig *settings;
        std::optional<QString> message;
    } cases[] = {
        {form("", "", "", "", ""), &open, kChecksEmailMissing},
        {form(" new@other.org ", "", "12345678", "12345678", ""), &open, std::nullopt},
        {form("new@other.org", "", "1234567", "1234567", ""), &open,
            QStringLiteral("Password must be at least 8 characters")},
        {form("new@other.org", "", " 234567 ", " 234567 ", ""), &open, std::nullopt},
        {form("new@other.org", "", " 23456 ", " 23456 ", ""), &open,
            QStringLiteral("Password must be at least 8 characters")},
        {form("new@other.org", "", "12345678", "12345678 ", ""), &open, QStringLiteral("Passwords don't match")},
        {form("new@other.org", "", "12345678", "12345678", ""), &strict, domains},
        {form("new@TOVRIN.test", "1", "12345678", "12345678", "X"), &strict, domains},
        {form("new@sub.tovrin.test", "1", "12345678", "12345678", "X"), &strict, domains},
        {form("new@tovrin.test", "  ", "12345678", "12345678", "X"), &strict,
            QStringLiteral("Enter the email verification code")},
        {form("new@mail.cn", "246810", "12345678", "12345678", "  "), &strict, QStringLiteral("Enter an invite code")},
        {form("new@tovrin.test", "246810", "12345678", "12345678", "CODE"), &strict, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(checksShown(validateRegistration(c.form, *c.settings)), checksShown(c.message))
            << c.form.email.toStdString() << " / " << c.form.password.toStdString();
    }
}

TEST_F(SignInChecksTest, ResetHasNoDomainRuleAndAlwaysAsksForTheCode)
{
    // No GuestConfig is passed, so "where.org" can't be refused for its domain and the code is
    // required in each case. Spaces around the address and the code are tolerated, as the last row
    // shows. A seven-character confirmation of an eight-character password is reported as a
    // mismatch, not as too short.
    const struct {
        TovrinAccountForm form;
        std::optional<QString> message;
    } cases[] = {
        {{QStringLiteral(""), {}, {}, {}, {}}, kChecksEmailMissing},
        {{QStringLiteral("any@where.org"), QStringLiteral(" "), QStringLiteral("12345678"), QStringLiteral("12345678"),
             {}},
            QStringLiteral("Enter the email verification code")},
        {{QStringLiteral("any@where.org"), QStringLiteral("246810"), QStringLiteral("1234567"),
             QStringLiteral("1234567"), {}},
            QStringLiteral("Password must be at least 8 characters")},
        {{QStringLiteral("any@where.org"), QStringLiteral("246810"), QStringLiteral("12345678"),
             QStringLiteral("1234567"), {}},
            QStringLiteral("Passwords don't match")},
        {{QStringLiteral(" any@where.org "), QStringLiteral(" 246810 "), QStringLiteral("12345678"),
             QStringLiteral("12345678"), {}},
            std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(checksShown(validateReset(c.form)), checksShown(c.message)) << c.form.email.toStdString();
    }
}

TEST_F(SignInChecksTest, TheDomainListReadsInEachLanguage)
{
    const QStringList domains{QStringLiteral("qq.com"), QStringLiteral("163.com")};
    EXPECT_EQ(validateRegistrationEmail(QStringLiteral("a@gmail.com"), domains),
        QStringLiteral("Only these email domains are allowed: qq.com, 163.com"));
    // The validator looks its text up at the time of the call, so loading another language changes
    // the next message, including the separator between domains: "、" in place of ", ".
    AppLocalizations::load(Locale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
    EXPECT_EQ(validateRegistrationEmail(QStringLiteral("a@gmail.com"), domains),
        QStringLiteral("仅支持以下邮箱后缀：qq.com、163.com"));
    EXPECT_EQ(validateRegistrationEmail(QStringLiteral("a@163.com"), domains), std::nullopt);
}

TEST_F(SignInChecksTest, RouteHostsAndTheActiveRoute)
{
    // Scheme, port and path are dropped, leaving only the host. Text that has no host comes back
    // unchanged, so there is still something to show.
    EXPECT_EQ(routeHostOf(QStringLiteral("https://api.tovrin.test/edge-a/")), QStringLiteral("api.tovrin.test"));
    EXPECT_EQ(routeHostOf(QStringLiteral("http://127.0.0.1:8080/edge-b")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(routeHostOf(QStringLiteral("not a route")), QStringLiteral("not a route"));
    // A trailing slash and surrounding spaces don't count as a difference, but the path does:
    // edge-a and edge-b on the same host are two routes.
    EXPECT_TRUE(isActiveRoute(QStringLiteral("http://h/edge-a/"), QStringLiteral("http://h/edge-a")));
    EXPECT_TRUE(isActiveRoute(QStringLiteral(" http://h/edge-a "), QStringLiteral("http://h/edge-a")));
    EXPECT_FALSE(isActiveRoute(QStringLiteral("http://h/edge-b"), QStringLiteral("http://h/edge-a")));
}

} // namespace
} // namespace tovrin
