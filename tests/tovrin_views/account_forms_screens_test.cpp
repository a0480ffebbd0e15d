#include "desktop_link_opener.h"
#include "sign_in_screen_fixture.h"

#include "common/dialogs/dialog.h"

#include "tovrin/views/tovrin_forget_password_page_state.h"
#include "tovrin/views/tovrin_register_page_state.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using namespace std::chrono_literals;
using test::runTask;
using test::ScreenLook;
using test::ScreenSize;
using test::SignInScreensTest;
using test::SignInSheetOutcome;
using test::waitUntil;

const QString kFormsCodeSent = QStringLiteral("A verification code was sent to your email");
const QString kFormsCodeFailed = QStringLiteral("Couldn't send the code. Try again later");
const QString kFormsRegisterPath = QStringLiteral("POST /edge-a/api/v1/passport/auth/register");
// Method, space and path, the form seenCount expects. The fault helper takes the bare path
// instead, so one test below cuts off the five characters of "POST " with mid(5).
const QString kFormsSendPath = QStringLiteral("POST /edge-a/api/v1/passport/comm/sendEmailVerify");
const QString kFormsForgetPath = QStringLiteral("POST /edge-a/api/v1/passport/auth/forget");

/// A dialog host that confirms every floating dialog.
class FormsConfirmingHost : public test::NoticeHost {
public:
    // Ignores what the dialog holds and answers without waiting for input, so the code that asked
    // goes straight on to its confirmed branch. The optional is engaged and holds true, which
    // differs from an empty one.
    QCoro::Task<std::optional<QVariant>> showFloatingDialog(DialogContent, DialogContext, bool) override
    {
        co_return QVariant(true);
    }
};

// The helpers look items up by name on each call instead of keeping pointers, so they keep working
// when a test closes a form and opens it again.
class AccountFormsTest : public SignInScreensTest {
protected:
    /// Opens the registration sheet from the welcome's "Sign up" and waits
    /// for its settings.
    TovrinRegisterPageState *openRegistration(const ScreenLook &look = ScreenLook{ScreenSize::desktop})
    {
        // Only a window without content gets a harness. On later calls the look argument has no
        // effect, so a test that changes size midway must call showHarness or apply itself.
        if (window->root() == nullptr) {
            showHarness(look);
        }
        // A sheet that just closed still holds its barrier while it leaves.
        window->settle(800);
        click(find(QStringLiteral("signUp")));
        if (!waitUntil([&] { return onTop(QStringLiteral("registerPage")) != nullptr; })) {
            ADD_FAILURE() << "no registration sheet";
            return nullptr;
        }
        // The state is read from a property of the page item. A missing property or another type
        // converts to a null pointer, so the null test has to come before guestConfigLoaded is
        // polled.
        auto *state = onTop(QStringLiteral("registerPage"))->property("pageState").value<TovrinRegisterPageState *>();
        if (state == nullptr || !waitUntil([&] { return state->guestConfigLoaded(); })) {
            ADD_FAILURE() << "the registration settings never loaded";
            return nullptr;
        }
        window->settle(300);
        return state;
    }
    /// Pushes the reset page from the welcome's "Forgot password".
    TovrinForgetPasswordPageState *openReset(const ScreenLook &look = ScreenLook{})
    {
        if (window->root() == nullptr) {
            showHarness(look);
        }
        // The same pause as in openRegistration, for a sheet or page that is still leaving when
        // the welcome's link is clicked.
        window->settle(800);
        click(find(QStringLiteral("forgotPassword")));
        if (!waitUntil([&] { return onTop(QStringLiteral("forgetPasswordPage")) != nullptr; })) {
            ADD_FAILURE() << "no reset page";
            return nullptr;
        }
        window->settle(400);
        // Null when the property does not hold this type, so callers assert on the result before
        // using it.
        return onTop(QStringLiteral("forgetPasswordPage"))
            ->property("pageState")
            .value<TovrinForgetPasswordPageState *>();
    }
    [[nodiscard]] QQuickItem *onPage(const QString &name) const
    {
        // Both forms use names such as sendCodeButton, so the search is confined to the page that
        // is on top. The registration sheet is tried first, and with neither page on top the
        // result is null.
        for (const char *page : {"registerPage", "forgetPasswordPage"}) {
            if (QQuickItem *shown = onTop(QString::fromLatin1(page))) {
                return test::ScreenWindow::findIn(shown, name);
            }
        }
        return nullptr;
    }
    [[nodiscard]] QString sendLabel() const
    {
        // A missing or hidden label yields the marker "(spinner)" instead of its stale text. A
        // wait for "Resend in 60s" therefore cannot pass before the label is visible again, and a
        // failed wait prints something readable.
        QQuickItem *label = onPage(QStringLiteral("sendCodeLabel"));
        return label && label->isVisible() ? label->property("text").toString() : QStringLiteral("(spinner)");
    }
    // Needs one of the two forms on top, because the button is used without a null test.
    [[nodiscard]] bool sendEnabled() const { return onPage(QStringLiteral("sendCodeButton"))->isEnabled(); }
    [[nodiscard]] TovrinEmailCodeFieldState *codeState() const
    {
        QQuickItem *button = onPage(QStringLiteral("sendCodeButton"));
        // The code field's state sits on some ancestor of the button, at a depth that this helper
        // need not know. An item without the property converts to null and the walk goes on to its
        // parent; a missing button or an unmatched chain ends in null.
        for (QQuickItem *up = button; up != nullptr; up = up->parentItem()) {
            if (auto *state = up->property("codeState").value<TovrinEmailCodeFieldState *>()) {
                return state;
            }
        }
        return nullptr;
    }
    /// Fires the countdown's pending tick.
    void fireTick()
    {
        // Goes from the newest timer to the oldest and skips those whose handle has expired, so
        // the latest timer still alive is fired, and just that one. With none alive the test is
        // marked as failed.
        for (qsizetype i = timers->started.size() - 1; i >= 0; --i) {
            if (!timers->started[i].handle.expired()) {
                // The callback is copied first: firing it may start another timer and so grow the
                // list, which would leave a reference into it dangling.
                const auto fire = timers->started[i].fire;
                fire();
                return;
            }
        }
        ADD_FAILURE() << "no tick pending";
    }
    /// The code field's button, pressed where it stands (a phone's sheet
    /// may hold it below the fold).
    void pressSend()
    {
        QQuickItem *button = onPage(QStringLiteral("sendCodeButton"));
        // A failed assertion here returns from this helper only; the calling test continues.
        ASSERT_NE(button, nullptr);
        // Invoking the signal directly bypasses the check a real press gets from a disabled
        // button, so it is made here. The countdown test relies on this when it presses while the
        // button is disabled.
        if (button->isEnabled()) {
            QMetaObject::invokeMethod(button, "clicked");
        }
        window->settle(20);
    }
    [[nodiscard]] QString bannerText(const char *name) const { return bannerOf(onPage(QString::fromLatin1(name))); }
};

// Every combination of verification and forced invitation: the form
// follows the settings, a wrong code or an unknown invite shows the
// service's refusal in the banner, and the right ones create the account
// and sign it in.
TEST_F(AccountFormsTest, RegistrationUnderEachSetting)
{
    // A code that belongs to the demo account. Two of the four rounds use it, so it has to be
    // accepted more than once.
    const QString invite = QString::fromStdString(service_->inviteCodesOf(standin::StandInService::demoEmail).at(0));
    int n = 0;
    for (const bool verify : {false, true}) {
        for (const bool force : {false, true}) {
            SCOPED_TRACE(testing::Message() << "verify " << verify << ", invite forced " << force);
            service_->setGuestConfig({{"is_email_verify", verify}, {"is_invite_force", force}});
            TovrinRegisterPageState *state = openRegistration();
            ASSERT_NE(state, nullptr);
            EXPECT_EQ(onPage(QStringLiteral("registerCode"))->isVisible(), verify);
            EXPECT_EQ(test::ScreenWindow::findIn(onPage(QStringLiteral("registerInvite")), QStringLiteral("inputLabel"))
                          ->property("text")
                          .toString(),
                force ? QStringLiteral("Invite code") : QStringLiteral("Invite code (optional)"));
            // Each round registers a fresh address, new1 to new4, because the accounts stay in the
            // same service. The space typed in front must be dropped on the way: the signed-in
            // account is compared with the address without it.
            const QString email = QStringLiteral("new%1@tovrin.test").arg(++n);
            type(onPage(QStringLiteral("registerEmail")), QStringLiteral(" ") + email);
            type(onPage(QStringLiteral("registerPassword")), QStringLiteral("pass word"));
            type(onPage(QStringLiteral("registerConfirmation")), QStringLiteral("pass word"));
            if (verify) {
                pressSend();
                ASSERT_TRUE(waitUntil([&] { return sendLabel() == u"Resend in 60s"; }, 15s))
                    << sendLabel().toStdString();
                // value(0) gives an empty string when no notice was recorded, so the comparison
                // fails cleanly instead of reading past the end.
                EXPECT_EQ(notices->noticeTexts().value(0), kFormsCodeSent);
            }
            if (verify || force) {
                // Only values the settings demand are made wrong. With both demanded, the code and
                // the invite are wrong together and the expected message is the one about the
                // code, so that refusal takes precedence over the invite's.
                state->setEmailCode(verify ? QStringLiteral("000000") : QString());
                state->setInviteCode(force ? QStringLiteral("UNKNOWN") : QString());
                click(onPage(QStringLiteral("registerButton")));
                // Both conditions are needed: the message must have arrived and the request must
                // be over, or the next click could hit a form that is still busy.
                ASSERT_TRUE(waitUntil([&] { return !state->busy() && !state->errorMessage().isEmpty(); }, 15s));
                EXPECT_EQ(state->errorMessage(),
                    verify ? QStringLiteral("Incorrect email verification code")
                           : QStringLiteral("Invalid invite code"));
                EXPECT_NE(onTop(QStringLiteral("registerPage")), nullptr) << "the sheet stays";
            }
            // The padding around the right code and before the invite must not matter. Submitting
            // again also shows that a refusal leaves the sheet usable.
            state->setEmailCode(verify ? QStringLiteral(" 246810 ") : QString());
            state->setInviteCode(force ? QStringLiteral(" ") + invite : QString());
            click(onPage(QStringLiteral("registerButton")));
            ASSERT_TRUE(waitUntil([&] { return signedIn(); }, 20s)) << state->errorMessage().toStdString();
            // The account, the signed-in content and the sheet's closing change separately, so
            // each gets its own wait before the logout below.
            ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("signedInContent"))->isVisible(); }));
            ASSERT_TRUE(waitUntil([&] { return onTop(QStringLiteral("registerPage")) == nullptr; }));
            EXPECT_EQ(container().read(tovrinAuthProvider).value()->value().email, email);
            // Signed out again for the next combination; the welcome returns.
            ASSERT_EQ(test::outcomeOf(container().notifier(tovrinAuthProvider).logout(true)),
                (test::Shown{QStringLiteral("done")}));
            // The next round begins with a click on "Sign up", so the welcome has to be back
            // first.
            ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("signUp")) != nullptr; }));
            window->settle(200);
            // Without this, value(0) in the next verified round would read the notice of an
            // earlier one.
            notices->notices.clear();
        }
    }
}

// The sheet answers true to whoever opened it.
TEST_F(AccountFormsTest, TheRegistrationSheetClosesWithTrue)
{
    showHarness(ScreenLook{ScreenSize::desktop});
    SignInSheetOutcome outcome;
    // The sheet is opened directly here, not by a click, so that its answer can be followed. The
    // outcome is filled in through the pointer during the waits below; being declared before the
    // task, it is also destroyed after it.
    auto following = test::signInFollowSheet(openRegisterSheet(find(QStringLiteral("home"))), &outcome);
    ASSERT_TRUE(waitUntil([&] { return onTop(QStringLiteral("registerPage")) != nullptr; }));
    auto *state = onTop(QStringLiteral("registerPage"))->property("pageState").value<TovrinRegisterPageState *>();
    ASSERT_TRUE(waitUntil([&] { return state->guestConfigLoaded(); }));
    // Neither an email code nor an invite is set, so this relies on the service's default settings
    // asking for neither. The password has exactly the eight characters that the form requires.
    state->setEmail(QStringLiteral("sheet@tovrin.test"));
    state->setPassword(QStringLiteral("12345678"));
    state->setConfirmation(QStringLiteral("12345678"));
    state->submit();
    ASSERT_TRUE(waitUntil([&] { return outcome.closed; }, 20s));
    // Compared as an optional, so a sheet that closes without an answer fails the test as well.
    EXPECT_EQ(outcome.answer, std::optional<bool>(true));
}

// Each refusal of the strictest settings is shown in the banner and sends
// nothing; a code asked for an address outside the domains is refused too.
TEST_F(AccountFormsTest, RefusalsSendNothing)
{
    service_->setGuestConfig(
        {{"is_email_verify", true}, {"is_invite_force", true}, {"email_whitelist_suffix", {"tovrin.test", "mail.cn"}}});
    TovrinRegisterPageState *state = openRegistration(ScreenLook{});
    ASSERT_NE(state, nullptr);
    // Opening the sheet already made requests for its settings. They are dropped here so that the
    // empty list at the end covers only what the refusals below send.
    service_->clearRequests();
    // The first row leaves everything empty and expects the email message, so that check comes
    // first. Each later row breaks one rule and satisfies the others: a lone space counts as no
    // code or no invite, and the seven-character password is repeated identically so that only its
    // length can be refused.
    const struct {
        const char *email;
        const char *code;
        const char *password;
        const char *confirmation;
        const char *invite;
        const char *banner;
    } cases[] = {
        {"", "", "", "", "", "Enter your email address"},
        {"a@other.org", "1", "12345678", "12345678", "X", "Only these email domains are allowed: tovrin.test, mail.cn"},
        {"a@tovrin.test", " ", "12345678", "12345678", "X", "Enter the email verification code"},
        {"a@tovrin.test", "1", "1234567", "1234567", "X", "Password must be at least 8 characters"},
        {"a@tovrin.test", "1", "12345678", "12345679", "X", "Passwords don't match"},
        {"a@tovrin.test", "1", "12345678", "12345678", " ", "Enter an invite code"},
    };
    // One page state serves all rows. The six messages differ from each other, so a banner left
    // over from the previous row cannot pass.
    for (const auto &c : cases) {
        state->setEmail(QString::fromUtf8(c.email));
        state->setEmailCode(QString::fromUtf8(c.code));
        state->setPassword(QString::fromUtf8(c.password));
        state->setConfirmation(QString::fromUtf8(c.confirmation));
        state->setInviteCode(QString::fromUtf8(c.invite));
        // The phone's sheet holds the button below the fold.
        state->submit();
        window->settle(20);
        EXPECT_EQ(bannerText("registerError"), QString::fromUtf8(c.banner)) << c.email;
    }
    // The last row left the invite message in the banner, so finding the domain message there
    // proves that this press replaced it.
    state->setEmail(QStringLiteral("a@other.org"));
    pressSend();
    EXPECT_EQ(
        bannerText("registerError"), QStringLiteral("Only these email domains are allowed: tovrin.test, mail.cn"));
    EXPECT_EQ(sendLabel(), QStringLiteral("Get code"));
    EXPECT_EQ(codeState()->countdown(), 0);
    // Something that must not happen cannot be waited for, so a request sent by mistake gets 200
    // ms to show up before the list is checked.
    test::spinFor(200ms);
    EXPECT_EQ(seen(), QStringList());
}

// On a desktop that cannot open links, the confirmed terms link ends in a
// notice that says why and copies the link.
TEST_F(AccountFormsTest, ATermsLinkTheDesktopCannotOpenIsReportedWithItsLinkToCopy)
{
    const QString terms = origin() + QStringLiteral("/tos");
    service_->setGuestConfig({{"tos_url", terms.toStdString()}});
    ASSERT_NE(openRegistration(), nullptr);
    // Receives the link in place of the fixture's own record, which is why openedLinks must still
    // be empty at the end.
    test::DesktopLinkOpener desktop;
    auto host = std::make_shared<FormsConfirmingHost>();
    // The host has to be in place before the click, since the click brings up the dialog that it
    // confirms. Notices also go to this host until the fixture's own is restored.
    dialogs.setHost(host);
    click(onPage(QStringLiteral("termsLink")));
    // Waits for the notice's action, not merely for a notice, because the checks below read
    // element 0 of that list.
    ASSERT_TRUE(waitUntil([&] { return !host->noticeActions.isEmpty(); }, 10s));
    EXPECT_EQ(desktop.handed(), QStringList{terms});
    EXPECT_EQ(host->notices,
        (QList<std::pair<QString, MessageLevel>>{
            {test::DesktopLinkOpener::refusalNotice(terms), MessageLevel::error}}));
    EXPECT_EQ(host->noticeActions[0].second.first, QStringLiteral("Copy link"));
    // Taken out of the list before it is called: the callback posts the "Link copied" notice to
    // the same host, whose lists may grow meanwhile.
    const std::function<void()> copy = host->noticeActions[0].second.second;
    copy();
    EXPECT_EQ(clipboardText(), terms);
    EXPECT_EQ(host->noticeTexts().last(), QStringLiteral("Link copied"));
    EXPECT_TRUE(openedLinks.isEmpty());
    dialogs.setHost(notices);
}

// The terms open only once the link dialog is confirmed; an empty address
// shows no link.
TEST_F(AccountFormsTest, TheTermsLinkOpensOnlyAfterTheConfirmation)
{
    service_->setGuestConfig({{"tos_url", origin().toStdString() + "/tos"}});
    TovrinRegisterPageState *state = openRegistration();
    ASSERT_NE(state, nullptr);
    QQuickItem *link = onPage(QStringLiteral("termsLink"));
    ASSERT_TRUE(link->isVisible());
    // The fixture's usual host is still set for this click, and it does not confirm the dialog.
    click(link);
    test::spinFor(200ms);
    EXPECT_EQ(openedLinks, QList<QUrl>()) << "dismissed: nothing opens";
    dialogs.setHost(std::make_shared<FormsConfirmingHost>());
    click(link);
    ASSERT_TRUE(waitUntil([&] { return !openedLinks.isEmpty(); }));
    // Comparing with a list of exactly one link also shows that the dismissed click added nothing
    // late.
    EXPECT_EQ(openedLinks, QList<QUrl>{QUrl(origin() + QStringLiteral("/tos"))});
    dialogs.setHost(notices);

    // Changed settings reach the form when it is opened anew, so the sheet is closed, and seen to
    // be gone, before the address is emptied.
    nav()->pop();
    ASSERT_TRUE(waitUntil([&] { return onTop(QStringLiteral("registerPage")) == nullptr; }));
    service_->setGuestConfig({{"tos_url", ""}});
    ASSERT_NE(openRegistration(), nullptr);
    EXPECT_FALSE(onPage(QStringLiteral("termsLink"))->isVisible());
}

// With the code every e-mail receives, the new password signs in and the
// page closes with its notice.
TEST_F(AccountFormsTest, AResetWithTheCodeSetsTheNewPassword)
{
    TovrinForgetPasswordPageState *state = openReset();
    ASSERT_NE(state, nullptr);
    state->setEmail(test::demoEmail);
    pressSend();
    ASSERT_TRUE(waitUntil([&] { return sendLabel() == u"Resend in 60s"; }, 15s));
    EXPECT_EQ(notices->noticeTexts(), QStringList{kFormsCodeSent});
    state->setEmailCode(QStringLiteral("246810"));
    // The spaces at both ends are part of the password. The login at the end uses the same padded
    // text, so a reset that trimmed it would not match.
    state->setPassword(QStringLiteral(" new pass "));
    state->setConfirmation(QStringLiteral(" new pass "));
    state->submit();
    ASSERT_TRUE(waitUntil([&] { return onTop(QStringLiteral("forgetPasswordPage")) == nullptr; }, 20s));
    // Index 1, because the notice about the sent code is still at index 0.
    EXPECT_EQ(notices->noticeTexts().value(1), QStringLiteral("Password reset. Log in with your new password"));
    EXPECT_EQ(
        test::outcomeOf(container().notifier(tovrinAuthProvider).login(test::demoEmail, QStringLiteral(" new pass "))),
        (test::Shown{QStringLiteral("done")}));
}

// A reset the service answers no to keeps the page and what was typed.
TEST_F(AccountFormsTest, ARefusedResetKeepsThePage)
{
    TovrinForgetPasswordPageState *state = openReset();
    ASSERT_NE(state, nullptr);
    // Set up before the form is submitted, and given the path without its method, unlike the
    // constant counted at the end.
    fault(QStringLiteral("/edge-a/api/v1/passport/auth/forget"), "data-false");
    // Typed into the fields instead of set on the state, so the checks at the end compare what the
    // inputs themselves still hold.
    type(onPage(QStringLiteral("resetEmail")), test::demoEmail);
    type(onPage(QStringLiteral("resetCode")), QStringLiteral("246810"));
    type(onPage(QStringLiteral("resetPassword")), QStringLiteral("new-password"));
    type(onPage(QStringLiteral("resetConfirmation")), QStringLiteral("new-password"));
    click(onPage(QStringLiteral("resetButton")));
    ASSERT_TRUE(waitUntil([&] { return !state->busy() && !state->errorMessage().isEmpty(); }, 15s));
    window->settle(50);
    EXPECT_EQ(bannerText("resetError"), QStringLiteral("Couldn't reset the password. Check the code and try again"));
    EXPECT_NE(onTop(QStringLiteral("forgetPasswordPage")), nullptr);
    EXPECT_EQ(textOf(onPage(QStringLiteral("resetPassword"))), QStringLiteral("new-password"));
    EXPECT_EQ(textOf(onPage(QStringLiteral("resetCode"))), QStringLiteral("246810"));
    // No code was requested, so no notice is due at all: the refusal belongs in the banner alone.
    EXPECT_EQ(notices->noticeTexts(), QStringList());
    // Exactly one request, so the refused reset is not retried by itself.
    EXPECT_EQ(seenCount(kFormsForgetPath), 1);
}

// Fired by hand: 60 down to 1, one tick each, then "Get code" at tick 60;
// the Chinese text counts the same way.
TEST_F(AccountFormsTest, TheCodeCountdownByHand)
{
    TovrinForgetPasswordPageState *state = openReset();
    ASSERT_NE(state, nullptr);
    state->setEmail(test::demoEmail);
    pressSend();
    ASSERT_TRUE(waitUntil([&] { return codeState()->countdown() == 60; }, 15s));
    window->settle(20);
    EXPECT_EQ(sendLabel(), QStringLiteral("Resend in 60s"));
    EXPECT_FALSE(sendEnabled());
    // Tick 1 leaves 59 and tick 59 leaves 1, so the loop stops one tick short of the end. The
    // sixtieth tick is fired separately below and has to bring back the label and enable the
    // button.
    for (int tick = 1; tick <= 59; ++tick) {
        fireTick();
        ASSERT_EQ(codeState()->countdown(), 60 - tick);
    }
    window->settle(20);
    EXPECT_EQ(sendLabel(), QStringLiteral("Resend in 1s"));
    // The button is disabled at 1, so pressSend does nothing and the count of requests stays at
    // the one sent before.
    pressSend();
    EXPECT_EQ(seenCount(kFormsSendPath), 1) << "disabled while counting";
    fireTick();
    window->settle(20);
    EXPECT_EQ(codeState()->countdown(), 0);
    EXPECT_EQ(sendLabel(), QStringLiteral("Get code"));
    EXPECT_TRUE(sendEnabled());
    // The last tick must not start another timer, or the countdown would go on below zero.
    EXPECT_EQ(timers->pending(), 0);

    // Size and language change while the page stays open. The finished countdown allows a second
    // send, whose label must then follow the new language.
    window->apply(ScreenLook{ScreenSize::mobile, QStringLiteral("zh_CN")});
    pressSend();
    ASSERT_TRUE(waitUntil([&] { return codeState()->countdown() == 60; }, 15s));
    window->settle(20);
    EXPECT_EQ(sendLabel(), QStringLiteral("60s 后重发"));
    fireTick();
    window->settle(20);
    EXPECT_EQ(sendLabel(), QStringLiteral("59s 后重发"));
}

// A failed send and one the service answers no to leave the button
// enabled at once with an error notice; an invalid e-mail goes to the
// banner and sends nothing.
TEST_F(AccountFormsTest, AFailedSendReenablesAtOnce)
{
    TovrinForgetPasswordPageState *state = openReset();
    ASSERT_NE(state, nullptr);
    // Not an address at all, so the form refuses it itself and no request is counted.
    state->setEmail(QStringLiteral("nope"));
    pressSend();
    EXPECT_EQ(bannerText("resetError"), QStringLiteral("Enter a valid email address"));
    EXPECT_EQ(seenCount(kFormsSendPath), 0);
    EXPECT_TRUE(sendEnabled());

    state->setEmail(test::demoEmail);
    // The first kind carries no text to show, so the form's own message is expected. In the
    // second, the notice is the very message handed to the fault below.
    const struct {
        const char *kind;
        QString notice;
    } cases[] = {
        {"data-false", kFormsCodeFailed},
        {"status", QStringLiteral("Too many requests")},
    };
    for (const auto &c : cases) {
        // The wait below ends at the first notice, so one left from the previous round would end
        // it too early.
        notices->notices.clear();
        fault(kFormsSendPath.mid(5), c.kind, {{"status", 429}, {"message", "Too many requests"}, {"count", 1}});
        pressSend();
        ASSERT_TRUE(waitUntil([&] { return !notices->notices.isEmpty(); }, 15s)) << c.kind;
        window->settle(20);
        EXPECT_EQ(notices->noticeTexts(), QStringList{c.notice}) << c.kind;
        EXPECT_EQ(notices->notices.first().second, MessageLevel::error);
        EXPECT_EQ(codeState()->countdown(), 0);
        EXPECT_TRUE(sendEnabled()) << c.kind;
        EXPECT_EQ(sendLabel(), QStringLiteral("Get code"));
        // The banner held the invalid-email message earlier in this test; it must be gone, and a
        // failed send must not write there.
        EXPECT_EQ(bannerText("resetError"), QString());
    }
}

TEST_F(AccountFormsTest, Screenshots)
{
    // With both settings on, the code field is visible and the invite field has its required
    // label.
    service_->setGuestConfig({{"is_email_verify", true}, {"is_invite_force", true}});
    for (const ScreenSize size : {ScreenSize::mobile, ScreenSize::desktop}) {
        // Called explicitly for each size, since openRegistration keeps a window that already has
        // content and would ignore the new look.
        showHarness(ScreenLook{size});
        ASSERT_NE(openRegistration(ScreenLook{size}), nullptr);
        // Passes a lookup instead of an item, so the page is found at the moment it is needed.
        shootAtSize(size, QStringLiteral("register"), [&] { return onTop(QStringLiteral("registerPage")); });
        nav()->pop();
        ASSERT_TRUE(waitUntil([&] { return onTop(QStringLiteral("registerPage")) == nullptr; }));
        window->apply(ScreenLook{size});
        window->settle(400);
        ASSERT_NE(openReset(ScreenLook{size}), nullptr);
        shootAtSize(size, QStringLiteral("reset"), [&] { return onTop(QStringLiteral("forgetPasswordPage")); });
        nav()->pop();
        ASSERT_TRUE(waitUntil([&] { return onTop(QStringLiteral("forgetPasswordPage")) == nullptr; }));
        window->settle(400);
    }
}

} // namespace
} // namespace tovrin
