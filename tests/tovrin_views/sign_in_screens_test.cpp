#include "sign_in_screen_fixture.h"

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

// Typed as a user would: Enter in the e-mail moves to the password, Enter
// there signs in, and the welcome gives way to the signed-in content.
TEST_F(SignInScreensTest, TheWelcomeSignsInAndGivesWay)
{
    // The harness has to be shown before any find, which searches under the window's root item.
    ASSERT_NE(showHarness(), nullptr);
    QQuickItem *email = find(QStringLiteral("loginEmail"));
    QQuickItem *password = find(QStringLiteral("loginPassword"));
    ASSERT_NE(email, nullptr);
    EXPECT_TRUE(find(QStringLiteral("signUp"))->isVisible());
    EXPECT_TRUE(find(QStringLiteral("loginSeparator"))->isVisible());
    EXPECT_EQ(test::textFitFaults(window->root()), QStringList());

    // The typed spaces must not reach the stored address; the last check of this test compares it
    // with the plain one.
    type(email, QStringLiteral("  ") + test::demoEmail + QStringLiteral(" "));
    QTest::keyClick(&window->view(), Qt::Key_Return);
    EXPECT_TRUE(fieldOf(password)->hasActiveFocus());
    // Return in the e-mail field moves the focus and must not submit, so no login request may have
    // been seen yet.
    EXPECT_EQ(seenCount(QStringLiteral("POST /edge-a/api/v1/passport/auth/login")), 0);
    // These keys go to whichever item has the focus, so this step depends on the focus move
    // checked above.
    typeKeys(test::demoPassword);
    QTest::keyClick(&window->view(), Qt::Key_Return);

    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("welcome")) == nullptr; }, 20s));
    EXPECT_TRUE(signedIn());
    EXPECT_TRUE(find(QStringLiteral("signedInContent"))->isVisible());
    // Exactly one request: a single Return in the password field must not submit twice.
    EXPECT_EQ(seenCount(QStringLiteral("POST /edge-a/api/v1/passport/auth/login")), 1);
    EXPECT_EQ(config_->userEmail(), test::demoEmail) << "stored trimmed";
}

// A refusal shows the service's text in the banner only; both fields keep
// what was typed, spaces around the password included.
TEST_F(SignInScreensTest, AWrongPasswordShowsInTheBannerOnly)
{
    ASSERT_NE(showHarness(), nullptr);
    QQuickItem *email = find(QStringLiteral("loginEmail"));
    QQuickItem *password = find(QStringLiteral("loginPassword"));
    type(email, test::demoEmail);
    // The password is sent as typed, so the spaces are part of what the service refuses, and both
    // must still be in the field afterwards.
    type(password, QStringLiteral(" tovrin-demo "));
    click(find(QStringLiteral("loginButton")));
    TovrinLoginFormState *state = formStateOf(find(QStringLiteral("welcomeForm")));
    ASSERT_NE(state, nullptr);
    // Being idle could also be true before the attempt has started, so the wait asks for a message
    // as well.
    ASSERT_TRUE(waitUntil([&] { return !state->busy() && !state->errorMessage().isEmpty(); }, 20s));
    // Gives the bindings time to carry the message from the form state to the banner.
    window->settle(50);
    EXPECT_EQ(bannerOf(find(QStringLiteral("loginError"))), QStringLiteral("Incorrect email or password"));
    EXPECT_EQ(notices->noticeTexts(), QStringList());
    EXPECT_EQ(textOf(email), test::demoEmail);
    EXPECT_EQ(textOf(password), QStringLiteral(" tovrin-demo "));
    EXPECT_FALSE(signedIn());
    EXPECT_NE(find(QStringLiteral("welcome")), nullptr);
}

// At the window's minimum size, in both languages, the welcome with its
// error banner scrolls: every text fits, and the row under the button
// ("Sign up | Forgot password") comes fully into view.
TEST_F(SignInScreensTest, TheBannerKeepsEveryControlReachableAtTheMinimumSize)
{
    ASSERT_NE(showHarness(ScreenLook{test::ScreenSize::minimum}), nullptr);
    type(find(QStringLiteral("loginEmail")), test::demoEmail);
    type(find(QStringLiteral("loginPassword")), QStringLiteral("wrong"));
    // A click is sent to the item's centre in window coordinates, so at this height the button has
    // to be scrolled into the window first.
    ASSERT_TRUE(test::scrollsIntoWindow(find(QStringLiteral("loginButton"))));
    window->settle(50);
    click(find(QStringLiteral("loginButton")));
    TovrinLoginFormState *state = formStateOf(find(QStringLiteral("welcomeForm")));
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !state->busy() && !state->errorMessage().isEmpty(); }, 20s));
    QQuickItem *scroll = find(QStringLiteral("welcomeScroll"));
    ASSERT_NE(scroll, nullptr);
    // The failed attempt is made once; its banner stays up while the language changes, so both
    // passes measure the taller layout.
    for (const char *locale : {"en", "zh_CN"}) {
        window->apply(ScreenLook{test::ScreenSize::minimum, QString::fromLatin1(locale)});
        window->settle(200);
        EXPECT_EQ(test::textFitFaults(window->root()), QStringList()) << locale;
        // Shows that the content really overflows; without that, the scrolling checks below could
        // pass with nothing to scroll.
        EXPECT_GT(scroll->property("contentHeight").toReal(), scroll->height()) << "taller than the window";
        EXPECT_EQ(test::unbarredScrollers(window->root()), QStringList()) << locale;
        for (const char *name : {"loginError", "signUp", "forgotPassword"}) {
            EXPECT_TRUE(test::scrollsIntoWindow(find(QString::fromLatin1(name)))) << name << " " << locale;
        }
        window->settle(100);
        window->screenshot(QStringLiteral("welcome"), QStringLiteral("error"));
    }
}

// At the window's default size (440 x 600), in both languages, the welcome
// with its error banner keeps the way out in view: the banner, "Sign up"
// and "Forgot password" lie inside the window without any scrolling.
TEST_F(SignInScreensTest, TheBannerLeavesTheLinksInViewAtTheDefaultSize)
{
    ASSERT_NE(showHarness(ScreenLook{ScreenSize::standard}), nullptr);
    type(find(QStringLiteral("loginEmail")), test::demoEmail);
    type(find(QStringLiteral("loginPassword")), QStringLiteral("wrong"));
    click(find(QStringLiteral("loginButton")));
    TovrinLoginFormState *state = formStateOf(find(QStringLiteral("welcomeForm")));
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !state->busy() && !state->errorMessage().isEmpty(); }, 20s));
    QQuickItem *scroll = find(QStringLiteral("welcomeScroll"));
    ASSERT_NE(scroll, nullptr);
    // The window's area in scene coordinates, the same system the items are mapped to below.
    const QRectF shownArea(QPointF(0, 0), QSizeF(window->view().size()));
    for (const char *locale : {"en", "zh_CN"}) {
        window->apply(ScreenLook{ScreenSize::standard, QString::fromLatin1(locale)});
        window->settle(200);
        EXPECT_EQ(window->view().size(), QSize(440, 600));
        // Typing or the change of look may have moved the scroller. The items are measured from
        // the top, so that an earlier scroll can't bring a low one into view.
        scroll->setProperty("contentY", 0);
        window->settle(50);
        // The banner shows the service's own text, so the expected words are the same in zh_CN.
        EXPECT_EQ(bannerOf(find(QStringLiteral("loginError"))), QStringLiteral("Incorrect email or password"));
        for (const char *name : {"loginError", "loginButton", "signUp", "forgotPassword"}) {
            QQuickItem *item = find(QString::fromLatin1(name));
            ASSERT_NE(item, nullptr) << name;
            const QRectF placed = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            // The item's box is shrunk by half a pixel on each side to allow for fractional
            // layout. A bottom edge at 600.4 becomes 599.9 and passes; one at 600.6 becomes 600.1
            // and fails.
            EXPECT_TRUE(item->isVisible() && shownArea.contains(placed.adjusted(0.5, 0.5, -0.5, -0.5)))
                << name << " " << locale << " at " << placed.y() << ".." << placed.bottom();
        }
        EXPECT_EQ(test::textFitFaults(window->root()), QStringList()) << locale;
        window->screenshot(QStringLiteral("welcome"), QStringLiteral("error"));
    }
}

// Refused before anything is sent; the next attempt clears the banner.
TEST_F(SignInScreensTest, ValidationSendsNothing)
{
    ASSERT_NE(showHarness(), nullptr);
    TovrinLoginFormState *state = formStateOf(find(QStringLiteral("welcomeForm")));
    ASSERT_NE(state, nullptr);
    // Forgets the requests made while the container started, so the empty list at the end speaks
    // for these attempts alone.
    service_->clearRequests();
    // Each row gets one step further than the one before: no address, a domain without a dot, then
    // a padded address that passes and leaves only the password missing.
    const struct {
        const char *email;
        const char *password;
        const char *banner;
    } cases[] = {
        {"", "", "Enter your email address"},
        {"demo@tovrin", "x", "Enter a valid email address"},
        {" demo@tovrin.test ", "", "Enter your password"},
    };
    for (const auto &c : cases) {
        state->setEmail(QString::fromUtf8(c.email));
        state->setPassword(QString::fromUtf8(c.password));
        click(find(QStringLiteral("loginButton")));
        // No answer has to be awaited, since the refusal happens locally; a short settle is enough
        // for the banner to update.
        window->settle(20);
        EXPECT_EQ(bannerOf(find(QStringLiteral("loginError"))), QString::fromUtf8(c.banner)) << c.email;
        EXPECT_FALSE(state->busy());
    }
    EXPECT_EQ(seen(), QStringList());
}

// The sheet shows only "Forgot password" under the button, closes with
// true once signed in, and starts with the last signed-in e-mail.
TEST_F(SignInScreensTest, TheSheetClosesWithTrue)
{
    // Signed in once before: the form starts with that e-mail.
    ASSERT_EQ(test::outcomeOf(container().notifier(tovrinAuthProvider).login(test::demoEmail, test::demoPassword)),
        (test::Shown{QStringLiteral("done")}));
    // Signing out must leave the last e-mail stored, because the sheet's field is expected to
    // start with it.
    ASSERT_EQ(
        test::outcomeOf(container().notifier(tovrinAuthProvider).logout(true)), (test::Shown{QStringLiteral("done")}));
    ASSERT_FALSE(signedIn());
    ASSERT_NE(showHarness(ScreenLook{ScreenSize::desktop}), nullptr);
    SignInSheetOutcome outcome;
    // The follower writes through a pointer to the outcome, so the outcome must live until the
    // sheet has closed.
    auto following = test::signInFollowSheet(openLoginSheet(find(QStringLiteral("home"))), &outcome);
    ASSERT_TRUE(waitUntil([&] { return onTop(QStringLiteral("loginPage")) != nullptr; }));
    window->settle(400);
    QQuickItem *sheet = onTop(QStringLiteral("loginPage"));
    EXPECT_FALSE(test::ScreenWindow::findIn(sheet, QStringLiteral("loginSeparator"))->isVisible());
    EXPECT_TRUE(test::ScreenWindow::findIn(sheet, QStringLiteral("forgotPassword"))->isVisible());
    QQuickItem *email = test::ScreenWindow::findIn(sheet, QStringLiteral("loginEmail"));
    EXPECT_EQ(textOf(email), test::demoEmail);
    type(test::ScreenWindow::findIn(sheet, QStringLiteral("loginPassword")), test::demoPassword);
    click(test::ScreenWindow::findIn(sheet, QStringLiteral("loginButton")));
    // The follower sets closed after it has stored the answer, so the answer can be read as soon
    // as this wait ends.
    ASSERT_TRUE(waitUntil([&] { return outcome.closed; }, 20s));
    EXPECT_EQ(outcome.answer, std::optional<bool>(true));
    EXPECT_TRUE(signedIn());
}

// Closed while the service is slow: the sheet answers nothing, and the
// form that is gone takes neither the result nor the busy flag.
TEST_F(SignInScreensTest, ASheetClosedDuringASlowAnswerAppliesNothing)
{
    ASSERT_NE(showHarness(ScreenLook{ScreenSize::desktop}), nullptr);
    // Holds the login answer back for 1.5 seconds, long enough to close the sheet while the
    // request is still running.
    fault(QStringLiteral("/edge-a/api/v1/passport/auth/login"), "slow", {{"delay_ms", 1500}});
    SignInSheetOutcome outcome;
    auto following = test::signInFollowSheet(openLoginSheet(find(QStringLiteral("home"))), &outcome);
    ASSERT_TRUE(waitUntil([&] { return onTop(QStringLiteral("loginPage")) != nullptr; }));
    window->settle(300);
    QQuickItem *sheet = onTop(QStringLiteral("loginPage"));
    // A QPointer turns null when the form state is destroyed, which is how the test sees below
    // that the form is gone.
    QPointer<TovrinLoginFormState> state = formStateOf(test::ScreenWindow::findIn(sheet, QStringLiteral("loginForm")));
    ASSERT_NE(state, nullptr);
    state->setEmail(test::demoEmail);
    state->setPassword(QStringLiteral("wrong-password"));
    state->login();
    // Login marks the form busy before it returns, so the pop that follows is certain to interrupt
    // a running attempt.
    EXPECT_TRUE(state->busy());
    nav()->pop();
    ASSERT_TRUE(waitUntil([&] { return outcome.closed; }));
    // Closing by pop gives no answer at all, unlike the true that a successful sign-in returns.
    EXPECT_EQ(outcome.answer, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return state.isNull(); }));
    // Confirms that the request did go out; otherwise the quiet that follows would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return seenCount(QStringLiteral("POST /edge-a/api/v1/passport/auth/login")) == 1; }));
    // Two seconds outlast the 1.5 second delay, so the late refusal arrives with its form already
    // gone and must cause neither a notice nor a crash.
    test::spinFor(2s);
    EXPECT_FALSE(signedIn());
    EXPECT_EQ(notices->noticeTexts(), QStringList());
    EXPECT_NE(find(QStringLiteral("welcome")), nullptr);
}

TEST_F(SignInScreensTest, Screenshots)
{
    ASSERT_NE(showHarness(), nullptr);
    for (const ScreenSize size : {ScreenSize::mobile, ScreenSize::desktop}) {
        // Passed as a function because the item is looked up again after each change of look.
        shootAtSize(size, QStringLiteral("welcome"), [&] { return window->root(); });
        // The shots leave the window in the last look of the loop; this returns it to light
        // English before the sheet opens.
        window->apply(ScreenLook{size});
        window->settle(200);
        SignInSheetOutcome outcome;
        auto following = test::signInFollowSheet(openLoginSheet(find(QStringLiteral("home"))), &outcome);
        ASSERT_TRUE(waitUntil([&] { return onTop(QStringLiteral("loginPage")) != nullptr; }));
        shootAtSize(size, QStringLiteral("login-sheet"), [&] { return onTop(QStringLiteral("loginPage")); });
        nav()->pop();
        // The outcome belongs to this pass of the loop, so the sheet must have closed before the
        // pass ends.
        ASSERT_TRUE(waitUntil([&] { return outcome.closed; }));
        window->settle(400);
    }
}

} // namespace
} // namespace tovrin
