#include "sign_in_screen_fixture.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using namespace std::chrono_literals;
using test::runTask;
using test::ScreenLook;
using test::ScreenSize;
using test::SignInScreensTest;
using test::waitUntil;

/// The route dialog over the stand-in's document.
class ApiSelectorTest : public SignInScreensTest {
protected:
    void TearDown() override
    {
        // A dialog left open would keep its caller waiting for ever.
        if (window && window->root() != nullptr && !closed && dialog() != nullptr) {
            // Triggers "clicked" by name without going through the pointer, so closing does not
            // depend on the button being in reach.
            QMetaObject::invokeMethod(test::ScreenWindow::findIn(dialog(), QStringLiteral("closeRoutes")), "clicked");
            // follow() writes through a pointer into this fixture, so it has to end before the
            // fixture is torn down.
            EXPECT_TRUE(waitUntil([&] { return closed; }));
        }
        SignInScreensTest::TearDown();
    }

    /// Serves these routes and loads the document again.
    void serveRoutes(const std::vector<std::string> &routes)
    {
        // Made as an array from the start, so an empty route list is still sent as a list and not
        // as null.
        standin::JsonValue list = standin::JsonValue::array();
        for (const std::string &route : routes) {
            list.push_back(route);
        }
        service_->patchDocument({{"api", list}});
        // Patching changes just what the service would send; the refresh makes the app read it.
        runTask(container().notifier(tovrinRemoteConfigProvider).refresh(), 20s);
    }
    [[nodiscard]] std::string originText() const { return service_->origin(); }

    /// Opens the dialog on the home page; `closed` turns true when it closes.
    void open()
    {
        // Reset before the coroutine starts, because follow() may set it at any time from then on.
        closed = false;
        // Kept in a member because the task goes on after this method returns, until the dialog
        // closes.
        following = follow(find(QStringLiteral("home")), &container(), &closed);
        ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
        window->settle(500);
    }
    // Static, with plain pointers as parameters: a coroutine copies its parameters into its own
    // frame, so nothing here refers to a local of open().
    static QCoro::Task<> follow(QQuickItem *home, ProviderContainer *ref, bool *done)
    {
        auto shown = showApiSelector(home, *ref);
        co_await std::move(shown);
        *done = true;
    }
    [[nodiscard]] QQuickItem *dialog() const { return onTop(QStringLiteral("apiSelector")); }
    [[nodiscard]] QList<QQuickItem *> rows() const
    {
        // The list may hold children that are not rows, so they are filtered by object name. The
        // rows keep the order of the list's children, which the tests index; a missing list gives
        // no rows.
        QList<QQuickItem *> found;
        QQuickItem *list = test::ScreenWindow::findIn(dialog(), QStringLiteral("routeRows"));
        for (QQuickItem *row : list ? list->childItems() : QList<QQuickItem *>()) {
            if (row->objectName() == u"routeRow") {
                found.append(row);
            }
        }
        return found;
    }
    [[nodiscard]] static QString textIn(QQuickItem *row, const char *name)
    {
        return test::ScreenWindow::findIn(row, QString::fromLatin1(name))->property("text").toString();
    }
    [[nodiscard]] static bool checked(QQuickItem *row)
    {
        return test::ScreenWindow::findIn(row, QStringLiteral("routeCheck"))->isVisible();
    }

    // Starts as true so that TearDown has nothing to close in a test that never opened the dialog.
    bool closed = true;
    QCoro::Task<> following;
};

// Rows numbered in the document's order with their hosts; a tap stores the
// route and closes the dialog, without a request or a notice.
TEST_F(ApiSelectorTest, ATapStoresTheRoute)
{
    serveRoutes({originText() + "/edge-a", originText() + "/edge-b"});
    // Makes the first of the two routes the active one, so the tap on the second row is a real
    // change.
    runTask(config_->setActiveApi(base()));
    showHarness();
    open();
    const QList<QQuickItem *> shown = rows();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(textIn(shown[0], "routeTitle"), QStringLiteral("Route 1"));
    EXPECT_EQ(textIn(shown[1], "routeTitle"), QStringLiteral("Route 2"));
    // The host is shown without port or path. Both routes share it, so it is the number in the
    // title that tells them apart.
    EXPECT_EQ(textIn(shown[0], "routeHost"), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(checked(shown[0]));
    EXPECT_FALSE(checked(shown[1]));
    EXPECT_EQ(test::textFitFaults(dialog()), QStringList());

    // Drops the requests made so far, so that the empty list expected below speaks for the tap
    // alone.
    service_->clearRequests();
    click(shown[1]);
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_EQ(config_->activeApi(), origin() + QStringLiteral("/edge-b"));
    // The route is checked twice, in the running config and in the stored preferences, because it
    // has to survive a restart.
    EXPECT_EQ(runTask(preferences_->getText(QString::fromLatin1(TovrinConfig::activeApiKey))),
        origin() + QStringLiteral("/edge-b"));
    EXPECT_EQ(seen(), QStringList());
    EXPECT_EQ(notices->noticeTexts(), QStringList());
}

// A route written with a trailing "/" is still the active one.
TEST_F(ApiSelectorTest, ATrailingSlashStillMarksTheActiveRoute)
{
    // The active route stands second, so a dialog that simply marked the first row would fail. Its
    // entry keeps the trailing "/" while activeApi() has dropped it, so the comparison has to
    // ignore the slash on the document's side.
    serveRoutes({originText() + "/edge-b", originText() + "/edge-a/"});
    runTask(config_->setActiveApi(base() + QStringLiteral("/")));
    ASSERT_EQ(config_->activeApi(), base());
    showHarness();
    open();
    const QList<QQuickItem *> shown = rows();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_FALSE(checked(shown[0]));
    EXPECT_TRUE(checked(shown[1]));
}

// "Auto select" closes the dialog, runs the race again and says so; with
// every source failing it shows the failure instead.
TEST_F(ApiSelectorTest, AutoSelectReportsWhatHappened)
{
    showHarness();
    open();
    click(test::ScreenWindow::findIn(dialog(), QStringLiteral("autoSelect")));
    ASSERT_TRUE(waitUntil([&] { return closed; }, 20s));
    EXPECT_EQ(notices->noticeTexts(), QStringList{QStringLiteral("Switched to the fastest route")});
    EXPECT_EQ(notices->notices.first().second, MessageLevel::success);

    // Cleared so that the list below holds the second round's notice and nothing from the first.
    notices->notices.clear();
    // The wildcard covers the sources under this prefix, so the race has no winner.
    fault(QStringLiteral("/bucket-*"), "status");
    open();
    click(test::ScreenWindow::findIn(dialog(), QStringLiteral("autoSelect")));
    ASSERT_TRUE(waitUntil([&] { return closed; }, 20s));
    EXPECT_EQ(notices->noticeTexts(),
        QStringList{QStringLiteral("No server route available. Check your network and try again")});
    EXPECT_EQ(notices->notices.first().second, MessageLevel::error);
}

/// No source answers at the start: no document, so no route.
class ApiSelectorWithoutDocumentTest : public ApiSelectorTest {
protected:
    void arrangeService() override { fault(QStringLiteral("/bucket-*"), "status"); }
};

// No document: the hint, still with both actions; "Close" closes.
TEST_F(ApiSelectorWithoutDocumentTest, NoRoutesShowsTheHint)
{
    // Confirms the starting point: without it, a document that loaded after all would make the
    // hint's check fail for an unclear reason.
    ASSERT_TRUE(config_->apiCandidates().isEmpty());
    showHarness();
    open();
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(test::ScreenWindow::findIn(dialog(), QStringLiteral("noRoutesHint"))->isVisible());
    EXPECT_TRUE(test::ScreenWindow::findIn(dialog(), QStringLiteral("autoSelect"))->isVisible());
    EXPECT_TRUE(test::ScreenWindow::findIn(dialog(), QStringLiteral("closeRoutes"))->isVisible());
    // The dialog is passed as a lookup instead of a pointer, so it is found at the time the shot
    // needs it.
    shootAtSize(ScreenSize::mobile, QStringLiteral("route-dialog-empty"), [&] { return dialog(); });
    // Returns to the default look before the button is pressed.
    window->apply(ScreenLook{});
    window->settle(100);
    click(test::ScreenWindow::findIn(dialog(), QStringLiteral("closeRoutes")));
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_EQ(notices->noticeTexts(), QStringList());
}

TEST_F(ApiSelectorTest, Screenshots)
{
    serveRoutes({originText() + "/edge-a", originText() + "/edge-b"});
    runTask(config_->setActiveApi(base()));
    for (const ScreenSize size : {ScreenSize::mobile, ScreenSize::desktop}) {
        showHarness(ScreenLook{size});
        open();
        shootAtSize(size, QStringLiteral("route-dialog"), [&] { return dialog(); });
        click(test::ScreenWindow::findIn(dialog(), QStringLiteral("closeRoutes")));
        // The next round shows a new harness, so this dialog and its coroutine must have ended
        // first.
        ASSERT_TRUE(waitUntil([&] { return closed; }));
        window->settle(400);
    }
}

} // namespace
} // namespace tovrin
