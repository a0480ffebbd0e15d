/*
 * Checks what a guarded service call gives back and what the user is told. One test goes through a
 * table of outcomes: where a row names a fault it is armed on the invite path, then the guard runs
 * in the row's form and both its bool and its one notice are compared. The other test destroys the
 * page while the answer is delayed and expects true with no notice.
 */
#include "core/completer.h"
#include "service_screen_bench.h"
#include "tovrin/views/tovrin_kit.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using namespace std::chrono_literals;
using Level = MessageLevel;
using test::runTask;

const QString kGuardedDone = QStringLiteral("Invite code created");
const QString kGuardedRefused = QStringLiteral("The service refused");

// Guarded runs of real service calls, on a page in a window.
class GuardedServiceRun : public test::ServiceScreenTest {
protected:
    void SetUp() override
    {
        test::ServiceScreenTest::SetUp();
        storeSignIn();
        // setParentItem() sets only the visual parent, so the unique_ptr remains the owner.
        page = std::make_unique<QQuickItem>();
        page->setParentItem(pageWindow.contentItem());
    }
    void TearDown() override
    {
        page.reset();
        test::ServiceScreenTest::TearDown();
    }

    /// A guarded run of the invite call: the plain form, or the yes-or-no one.
    bool run(bool answerForm)
    {
        TovrinApi *api = api_.get();
        if (answerForm) {
            // The call's own bool reaches the guard here, so an answer of false ends as
            // kGuardedRefused.
            return runTask(TovrinKit::runGuarded(
                page.get(), [api]() { return api->saveInvite(); }, kGuardedDone, kGuardedRefused));
        }
        return runTask(TovrinKit::runGuarded(
            page.get(),
            [api]() -> QCoro::Task<void> {
                // The answer is dropped, so this form cannot tell a refusal; the table pairs
                // "data-false" with the answer form only.
                auto save = api->saveInvite();
                co_await save;
            },
            kGuardedDone));
    }

    // Declared before page, so it is destroyed after the item placed in it.
    QQuickWindow pageWindow;
    std::unique_ptr<QQuickItem> page;
};

TEST_F(GuardedServiceRun, SuccessServiceErrorAndARefusal)
{
    struct Case {
        const char *fault;
        bool answerForm;
        bool result;
        QString notice;
        Level level;
    };
    const QString busy = QStringLiteral("Too many invite codes");
    const Case cases[] = {
        {nullptr, false, true, kGuardedDone, Level::success},
        {nullptr, true, true, kGuardedDone, Level::success},
        {"status", false, false, busy, Level::error},
        {"status", true, false, busy, Level::error},
        {"data-false", true, false, kGuardedRefused, Level::error},
    };
    for (const Case &c : cases) {
        if (c.fault != nullptr) {
            fault(QStringLiteral("/edge-a/api/v1/user/invite/save"), c.fault,
                {{"status", 400}, {"message", busy.toStdString()}, {"count", 1}});
        }
        // The comparison below is with a list of exactly one notice, so the previous row's must
        // go.
        notices->notices.clear();
        EXPECT_EQ(run(c.answerForm), c.result) << (c.fault ? c.fault : "no fault");
        EXPECT_EQ(notices->notices, (QList<std::pair<QString, Level>>{{c.notice, c.level}}))
            << (c.fault ? c.fault : "no fault");
    }
}

// The page goes while a slow answer is held: the run ends without a notice
// (and without touching the page).
TEST_F(GuardedServiceRun, APageClosedWhileTheAnswerIsHeldShowsNothing)
{
    for (const bool answerForm : {false, true}) {
        fault(QStringLiteral("/edge-a/api/v1/user/invite/save"), "slow", {{"delayMs", 600}, {"count", 1}});
        // The previous pass reset the page, so each pass needs a new one.
        page = std::make_unique<QQuickItem>();
        page->setParentItem(pageWindow.contentItem());
        TovrinApi *api = api_.get();
        std::optional<bool> result;
        // Without captures, the coroutine depends on no closure. It owns the task, while out
        // refers to result, which stays empty until the run ends.
        auto watch = [](QCoro::Task<bool> task, std::optional<bool> &out) -> QCoro::Task<> { out = co_await task; };
        QCoro::Task<bool> guarded = answerForm
            ? TovrinKit::runGuarded(
                page.get(), [api]() { return api->saveInvite(); }, kGuardedDone, kGuardedRefused)
            : TovrinKit::runGuarded(
                page.get(),
                [api]() -> QCoro::Task<void> {
                    auto save = api->saveInvite();
                    co_await save;
                },
                kGuardedDone);
        auto watching = watch(std::move(guarded), result);
        page.reset();
        ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 10s));
        EXPECT_TRUE(*result) << "the call itself went through";
    }
    // The list is not cleared between passes, so a notice from either form fails here.
    EXPECT_TRUE(notices->notices.isEmpty()) << notices->noticeTexts().join(u'|').toStdString();
}

} // namespace
} // namespace tovrin
