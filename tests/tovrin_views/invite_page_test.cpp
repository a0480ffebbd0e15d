#include "l10n/app_localizations.h"
#include "payment_screen_fixture.h"
#include "tovrin/views/tovrin_invite_state.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using namespace std::chrono_literals;
using Level = MessageLevel;
using test::ScreenLook;
using test::waitUntil;

const QUrl kInvitePage(QStringLiteral("qrc:/qt/qml/Tovrin/ServiceScreens/TovrinInvitePage.qml"));
// Both paths name the request a fault applies to. The fetch path with "GET " in front is also the
// key under which requests are counted.
const QString kInviteFetchPath = QStringLiteral("/edge-a/api/v1/user/invite/fetch");
const QString kInviteSavePath = QStringLiteral("/edge-a/api/v1/user/invite/save");

TEST(InviteLink, OnTheSiteElseTheApiElseTheCodeAlone)
{
    // Spaces around the site and its closing slash go before "/#/register" is joined on, so the
    // first two rows give the same link. The API base loses its closing slash too but keeps its
    // path, as in "/edge". With neither address the result is the bare code, not a link without a
    // host.
    const struct {
        // Unset, null and blank all count as having no site; the last three rows and the third
        // cover each form.
        std::optional<QString> site;
        const char *api;
        const char *link;
    } cases[] = {
        {QStringLiteral("  https://tovrin.example/  "), "https://api.example",
            "https://tovrin.example/#/register?code=AB12"},
        {QStringLiteral("https://tovrin.example"), "", "https://tovrin.example/#/register?code=AB12"},
        {std::nullopt, "https://api.example/edge", "https://api.example/edge/#/register?code=AB12"},
        {QStringLiteral("   "), "https://api.example/", "https://api.example/#/register?code=AB12"},
        {std::nullopt, "", "AB12"},
        {QString(), "", "AB12"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(inviteLink(QStringLiteral("AB12"), c.site, QString::fromLatin1(c.api)), QString::fromLatin1(c.link))
            << c.site.value_or(QStringLiteral("none")).toStdString() << " / " << c.api;
    }
}

TEST(InviteLink, TheSubtitleReadsInTheLoadedLanguage)
{
    // The day is computed, not written out, because it is formatted in local time: this moment is
    // 22:21 in UTC, so a zone two hours east is already on the next day.
    const QString day = QDateTime::fromSecsSinceEpoch(1700000500).toString(QStringLiteral("yyyy-MM-dd"));
    AppLocalizations::load(Locale{"en", std::nullopt, std::nullopt});
    EXPECT_EQ(inviteCodeSubtitle(12, 1700000500), QStringLiteral("12 visits  ·  ") + day);
    EXPECT_EQ(inviteCodeSubtitle(3, 0), QStringLiteral("3 visits  ·  -"));
    AppLocalizations::load(Locale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
    EXPECT_EQ(inviteCodeSubtitle(12, 1700000500), QStringLiteral("访问 12 次  ·  ") + day);
    // The loaded language outlives this test, so it is put back here. The checks above are
    // EXPECTs, which lets this line run even when one of them fails.
    AppLocalizations::resetForTests();
}

class InvitePageTest : public test::PaymentScreenTest {
protected:
    void SetUp() override
    {
        // The sign-in comes after the base set-up and before a test shows the page, so the first
        // fetch of the page is made for the demo account.
        test::PaymentScreenTest::SetUp();
        signInDemo();
    }

    // The page fills in asynchronously, so this waits up to ten seconds for the loaded view and
    // then lets the window settle. A timeout is recorded as a failure but the page is still
    // returned, and the test goes on.
    QQuickItem *show(const ScreenLook &look = ScreenLook{})
    {
        QQuickItem *page = showPage(kInvitePage, look);
        EXPECT_TRUE(waitUntil([&] { return loadedView() != nullptr; }, 10s));
        window->settle();
        return page;
    }
    // Null covers two states, no loader found and a loader whose item is not there yet, so show()
    // can poll this from the start.
    [[nodiscard]] QQuickItem *loadedView() const
    {
        QQuickItem *loader = window->find(QStringLiteral("asyncLoader"));
        return loader != nullptr ? loader->property("item").value<QQuickItem *>() : nullptr;
    }
    // The "(none)" text keeps a missing item apart from one that is there with an empty text, and
    // makes the failed comparison say which it was.
    [[nodiscard]] QString stat(const char *name) const
    {
        QQuickItem *item = window->find(QString::fromLatin1(name));
        return item != nullptr ? item->property("text").toString() : QStringLiteral("(none)");
    }
    // Collected afresh on each call, in the order of the item tree. A reload may replace the rows,
    // so call this again after one instead of keeping the pointers.
    [[nodiscard]] QList<QQuickItem *> codeRows() const
    {
        QList<QQuickItem *> rows;
        collectRows(window->root(), rows);
        return rows;
    }
    // Walks down from the item and stops at a visible row, so nothing inside a row is counted a
    // second time. Hidden rows are left out, which makes the size of the list the number of codes
    // on show.
    static void collectRows(QQuickItem *item, QList<QQuickItem *> &rows)
    {
        if (item->objectName() == u"inviteCode" && item->isVisible()) {
            rows.append(item);
            return;
        }
        for (QQuickItem *child : item->childItems()) {
            collectRows(child, rows);
        }
    }
    // Each row's title is its code. The callers' value(0) gives an empty string when no row is
    // shown.
    [[nodiscard]] QStringList codes() const
    {
        QStringList out;
        for (QQuickItem *row : codeRows()) {
            out.append(row->property("title").toString());
        }
        return out;
    }
};

TEST_F(InvitePageTest, TheFiguresAndTheCodesOfTheAccount)
{
    show();
    EXPECT_EQ(stat("statAvailable"), QStringLiteral("¥25.00"));
    EXPECT_EQ(stat("statInvited"), QStringLiteral("2"));
    EXPECT_EQ(stat("statRate"), QStringLiteral("20%"));
    EXPECT_EQ(stat("statPending"), QStringLiteral("¥5.00"));
    EXPECT_EQ(stat("statTotal"), QStringLiteral("¥30.00"));
    // Asserted, not expected: value(0) of an empty list is a null pointer, and the lines below
    // read properties through it.
    ASSERT_EQ(codeRows().size(), 1);
    EXPECT_TRUE(codes().value(0).startsWith(QStringLiteral("TOVRIN")));
    EXPECT_TRUE(codeRows().value(0)->property("subtitle").toString().startsWith(QStringLiteral("12 visits  ·  ")));
    // The empty-state item exists even when there are codes, so its visibility is what counts
    // here, not whether it can be found.
    EXPECT_FALSE(window->find(QStringLiteral("inviteEmpty"))->isVisible());

    // The look changes on the page already shown, without a new show(), so the figures and
    // subtitles have to change language in place.
    window->apply(ScreenLook{test::ScreenSize::mobile, QStringLiteral("zh_CN")});
    window->settle();
    EXPECT_EQ(stat("statInvited"), QStringLiteral("2 人"));
    EXPECT_TRUE(codeRows().value(0)->property("subtitle").toString().startsWith(QStringLiteral("访问 12 次  ·  ")));
}

// A short stat list reads 0 where it ends; a code made at epoch 0 has no day.
TEST_F(InvitePageTest, ShortStatsAndAnUndatedCode)
{
    // The list holds two of the five figures: 4 is the number invited, and 1000 is the total in
    // hundredths, shown as ¥10.00. The other three show zero, each in its own format.
    fault(kInviteFetchPath, "body",
        {{"body", R"({"data": {"codes": [{"code": "AB12", "pv": 3, "created_at": 0}], "stat": [4, 1000]}})"}});
    show();
    EXPECT_EQ(stat("statInvited"), QStringLiteral("4"));
    EXPECT_EQ(stat("statTotal"), QStringLiteral("¥10.00"));
    EXPECT_EQ(stat("statPending"), QStringLiteral("¥0.00"));
    EXPECT_EQ(stat("statRate"), QStringLiteral("0%"));
    EXPECT_EQ(stat("statAvailable"), QStringLiteral("¥0.00"));
    ASSERT_EQ(codeRows().size(), 1);
    EXPECT_EQ(codeRows().value(0)->property("subtitle").toString(), QStringLiteral("3 visits  ·  -"));
}

TEST_F(InvitePageTest, NoCodesShowsTheEmptyState)
{
    fault(kInviteFetchPath, "body", {{"body", R"({"data": {"codes": [], "stat": [0, 0, 0, 20, 0]}})"}});
    show();
    QQuickItem *empty = window->find(QStringLiteral("inviteEmpty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->property("text").toString(), QStringLiteral("No invite codes yet. Create one from the top right"));
    EXPECT_TRUE(codeRows().isEmpty());
}

// A tap copies the registration link on the service's site address.
TEST_F(InvitePageTest, ATapCopiesTheLink)
{
    show();
    // The link is built on the site address from the guest configuration. A tap while that is
    // still loading could fall back to another base, so the test waits first.
    ASSERT_TRUE(waitUntil([&] { return !container().read(tovrinGuestConfigProvider).isLoading(); }));
    const QString code = codes().value(0);
    click(codeRows().value(0));
    EXPECT_EQ(clipboardText(), origin() + QStringLiteral("/#/register?code=") + code);
    EXPECT_EQ(
        kitHost->notices, (QList<std::pair<QString, Level>>{{QStringLiteral("Invite link copied"), Level::success}}));
}

// A new code reloads the list; a refusal or a failure says so and reloads nothing.
TEST_F(InvitePageTest, CreatingACodeReloadsOnlyWhenOneWasMade)
{
    // A null fault means the service answers normally. The made flag decides both the level of the
    // notice and whether a reload is expected.
    struct Case {
        const char *fault;
        QString notice;
        bool made;
    };
    // The two failing cases come first because they expect the single row the account starts with;
    // the last case adds to it. An answer whose data is false gets the general text, while an
    // error status shows the message the service sent.
    const Case cases[] = {
        {"data-false", QStringLiteral("Couldn't create an invite code. Try again later"), false},
        {"status", QStringLiteral("Too many invite codes"), false},
        {nullptr, QStringLiteral("New invite code created"), true},
    };
    show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault ? c.fault : "no fault");
        if (c.fault != nullptr) {
            // A count of 1 uses the fault up on this case's request, so the next case starts with
            // a service that answers normally.
            fault(kInviteSavePath, c.fault, {{"status", 400}, {"message", "Too many invite codes"}, {"count", 1}});
        }
        // Emptied for each case, so the wait below ends on this click's notice and not on one left
        // from the case before.
        kitHost->notices.clear();
        const int fetched = seenCount(QStringLiteral("GET ") + kInviteFetchPath);
        click(window->find(QStringLiteral("scaffoldAction0")));
        ASSERT_TRUE(waitUntil([&] { return !kitHost->notices.isEmpty(); }));
        EXPECT_EQ(
            kitHost->notices.value(0), (std::pair<QString, Level>{c.notice, c.made ? Level::success : Level::error}));
        if (c.made) {
            // The stand-in keeps the codes it made behind a faulty answer too.
            const qsizetype held = test::runTask(api_->getInvites()).codes.size();
            EXPECT_TRUE(waitUntil([&] { return codeRows().size() == held; })) << codes().join(u',').toStdString();
        } else {
            // A reload that does not happen cannot be waited for, so the page gets 300 ms in which
            // one would show up, and then the count must equal the one taken before the click.
            window->settle(300);
            EXPECT_EQ(seenCount(QStringLiteral("GET ") + kInviteFetchPath), fetched) << "no reload";
            EXPECT_EQ(codeRows().size(), 1);
        }
    }
}

TEST_F(InvitePageTest, Screenshots)
{
    // Made before the page is shown, so the first fetch already returns it and the pictures show
    // more than one row.
    test::runTask(api_->saveInvite());
    show();
    for (const ScreenLook &look : test::everyScreenLook()) {
        window->apply(look);
        window->settle(200);
        EXPECT_EQ(test::textFitFaults(window->root()), QStringList()) << look.locale.toStdString();
        window->screenshot(QStringLiteral("invite"));
    }
}

} // namespace
} // namespace tovrin
