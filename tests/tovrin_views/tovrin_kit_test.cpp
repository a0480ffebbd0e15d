/*
 * Tests the kit's text helpers, its guarded runs and the wave painter directly, without loading
 * any QML. The text helpers are checked with tables of input and expected output. Guarded runs are
 * driven to their end with runTask while a recording host collects the notices they raise, so both
 * the returned flag and the notice can be compared. The painter draws into an image whose pixels
 * are then read back.
 */
#include "common/dialogs/dialog.h"
#include "core/completer.h"
#include "support/notice_host.h"
#include "support/run_task.h"
#include "tovrin/views/tovrin_kit.h"
#include "tovrin/views/waves_painter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace tovrin {
namespace {

using test::NoticeHost;
using test::runTask;

TEST(TovrinKitText, ErrorText)
{
    // The first "Exception: " is cut out wherever it stands, even inside a longer name, so
    // "TovrinApiException: Busy" becomes "TovrinApiBusy". A second one stays.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Exception: Invalid code"), QStringLiteral("Invalid code")},
        {QStringLiteral("TovrinApiException: Busy"), QStringLiteral("TovrinApiBusy")},
        {QStringLiteral("Exception: a Exception: b"), QStringLiteral("a Exception: b")},
        {QStringLiteral("No route"), QStringLiteral("No route")},
    };
    for (const auto &[text, want] : cases) {
        EXPECT_EQ(TovrinKit::errorText(text), want) << text.toStdString();
    }
    // A thrown exception goes through the same rule, applied to its what() text.
    EXPECT_EQ(TovrinKit::errorText(std::make_exception_ptr(std::runtime_error("Exception: Invalid code"))),
        QStringLiteral("Invalid code"));
}

TEST(TovrinKitText, PlainText)
{
    // Line breaks and closing block tags become newlines in either letter case, other tags vanish,
    // and longer runs of newlines shrink to two. Entities are decoded after the tags are removed,
    // so an escaped script tag survives as text. They are decoded one level only: "&amp;lt;" gives
    // "&lt;", not "<". The ends are trimmed last, which takes off the spaces left by the outer
    // "&nbsp;".
    const std::pair<std::optional<QString>, QString> cases[] = {
        {std::nullopt, QString()},
        {QString(), QString()},
        {QStringLiteral("<p>Hello<br>World</p>&amp; &lt;b&gt;"), QStringLiteral("Hello\nWorld\n& <b>")},
        {QStringLiteral("a<BR>b<br/>c< br />d"), QStringLiteral("a\nb\nc\nd")},
        {QStringLiteral("<h0>0</h0><h9>9</H9>x"), QStringLiteral("0\n9\nx")},
        {QStringLiteral("<div>a</div><li>b</li><p>c"), QStringLiteral("a\nb\nc")},
        {QStringLiteral("a\n\n\n\n\nb"), QStringLiteral("a\n\nb")},
        {QStringLiteral("&lt;script&gt;x&lt;/script&gt;"), QStringLiteral("<script>x</script>")},
        {QStringLiteral("&amp;lt;"), QStringLiteral("&lt;")},
        {QStringLiteral("&nbsp;&quot;q&quot; &#39;s&#39;&nbsp;"), QStringLiteral("\"q\" 's'")},
    };
    for (const auto &[html, want] : cases) {
        EXPECT_EQ(TovrinKit::plainText(html), want) << html.value_or(QStringLiteral("<none>")).toStdString();
    }
}

// Sets the process's time zone for one block.
class TimeZone {
public:
    // The old value is saved before the body overwrites it. A separate flag records whether TZ was
    // set at all, since an unset variable and an empty one read the same.
    explicit TimeZone(const char *zone)
        : old_(qEnvironmentVariable("TZ"))
        , had_(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // Changing the environment isn't enough; tzset makes the C library read the new zone.
        tzset();
    }
    ~TimeZone()
    {
        if (had_) {
            qputenv("TZ", old_.toUtf8());
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }
    // A copy would restore the zone a second time, possibly in the middle of another block.
    TimeZone(const TimeZone &) = delete;
    TimeZone &operator=(const TimeZone &) = delete;

private:
    QString old_;
    bool had_;
};

TEST(TovrinKitText, FormatDateAndTime)
{
    // A missing, zero or negative time shows as a dash instead of a date around 1970.
    EXPECT_EQ(TovrinKit::formatDate(std::nullopt), QStringLiteral("-"));
    EXPECT_EQ(TovrinKit::formatDate(0), QStringLiteral("-"));
    EXPECT_EQ(TovrinKit::formatDate(-86400), QStringLiteral("-"));
    EXPECT_EQ(TovrinKit::formatDateTime(0), QStringLiteral("-"));
    EXPECT_EQ(TovrinKit::formatDateTime(-5), QStringLiteral("-"));
    // 2024-03-05 20:07:09 UTC is already the 6th in Shanghai.
    const std::int64_t instant = 1709669229;
    struct Case {
        const char *zone;
        const char *date;
        const char *dateTime;
    };
    for (const Case c :
        {Case{"UTC", "2024-03-05", "2024-03-05 20:07"}, Case{"Asia/Shanghai", "2024-03-06", "2024-03-06 04:07"}}) {
        // Lives for one pass, so the previous zone is back before the next case sets its own.
        const TimeZone zone(c.zone);
        EXPECT_EQ(TovrinKit::formatDate(instant), QString::fromLatin1(c.date)) << c.zone;
        EXPECT_EQ(TovrinKit::formatDateTime(instant), QString::fromLatin1(c.dateTime)) << c.zone;
    }
}

TEST(TovrinKitText, FormatMoneyAndTraffic)
{
    // Amounts are in cents with two decimals kept; the minus sign follows the currency sign.
    const std::pair<std::int64_t, QString> money[] = {
        {0, QStringLiteral("¥0.00")},
        {250, QStringLiteral("¥2.50")},
        {1999, QStringLiteral("¥19.99")},
        {-5, QStringLiteral("¥-0.05")},
    };
    for (const auto &[cents, want] : money) {
        EXPECT_EQ(TovrinKit::formatMoney(cents), want) << cents;
    }
    const std::int64_t tb = std::int64_t(1) << 40;
    // Units step by 1024 and a whole number drops its decimal: 1126 / 1024 is about 1.0996 and
    // shows as 1.1KB. TB is the largest unit, so 5 * 1024 TB stays 5120TB.
    const std::pair<std::int64_t, QString> traffic[] = {
        {0, QStringLiteral("0B")},
        {1023, QStringLiteral("1023B")},
        {1024, QStringLiteral("1KB")},
        {1126, QStringLiteral("1.1KB")},
        {1048576, QStringLiteral("1MB")},
        {5 * 1024 * tb, QStringLiteral("5120TB")},
    };
    for (const auto &[bytes, want] : traffic) {
        EXPECT_EQ(TovrinKit::formatTraffic(bytes), want) << bytes;
    }
}

class RunGuarded : public ::testing::Test {
protected:
    RunGuarded() { dialogs.setHost(notices); }
    // The dialogs object outlives the fixture, so the host is detached to keep later notices out
    // of this recorder.
    ~RunGuarded() override { dialogs.setHost(nullptr); }

    std::shared_ptr<NoticeHost> notices = std::make_shared<NoticeHost>();
    QObject page;
};

TEST_F(RunGuarded, EachForm)
{
    using Level = MessageLevel;
    const auto succeed = []() -> QCoro::Task<void> { co_return; };
    // With no co_await or co_return this lambda isn't a coroutine: it throws at the call itself,
    // before a task exists. The guarded run has to cover the call as well as the wait.
    const auto fail = []() -> QCoro::Task<void> { throw std::runtime_error("Exception: Busy"); };
    EXPECT_TRUE(runTask(TovrinKit::runGuarded(&page, succeed, QStringLiteral("Saved"))));
    EXPECT_FALSE(runTask(TovrinKit::runGuarded(&page, fail, QStringLiteral("Saved"))));

    // For actions that return a bool, false shows the refusal text, while an exception shows its
    // own text instead.
    const auto yes = []() -> QCoro::Task<bool> { co_return true; };
    const auto no = []() -> QCoro::Task<bool> { co_return false; };
    const auto broken = []() -> QCoro::Task<bool> { throw std::runtime_error("Gone"); };
    EXPECT_TRUE(runTask(TovrinKit::runGuarded(&page, yes, QStringLiteral("Created"), QStringLiteral("Refused"))));
    EXPECT_FALSE(runTask(TovrinKit::runGuarded(&page, no, QStringLiteral("Created"), QStringLiteral("Refused"))));
    EXPECT_FALSE(runTask(TovrinKit::runGuarded(&page, broken, QStringLiteral("Created"), QStringLiteral("Refused"))));

    // One notice for each of the five runs, in the order they ran. "Exception: Busy" arrives as
    // "Busy", so errors pass through the same clean-up as errorText.
    const QList<std::pair<QString, Level>> want = {
        {QStringLiteral("Saved"), Level::success},
        {QStringLiteral("Busy"), Level::error},
        {QStringLiteral("Created"), Level::success},
        {QStringLiteral("Refused"), Level::error},
        {QStringLiteral("Gone"), Level::error},
    };
    EXPECT_EQ(notices->notices, want);
}

// The page goes while the action still waits: no notice, and the run still
// ends cleanly.
TEST_F(RunGuarded, APageClosedMeanwhileShowsNothing)
{
    for (const bool failing : {false, true}) {
        auto closing = std::make_unique<QObject>();
        Completer<Done> held;
        // The captures live in the lambda object, not in the coroutine, so the action stays a
        // named variable until the run has finished.
        const auto action = [held, failing]() -> QCoro::Task<void> {
            co_await held.wait();
            if (failing) {
                throw std::runtime_error("late");
            }
        };
        auto run = TovrinKit::runGuarded(closing.get(), action, QStringLiteral("Saved"));
        // The page is destroyed while the action is held, and only then is the action released.
        // The result still tells success from failure; just the notice is dropped.
        closing.reset();
        held.complete(Done{});
        EXPECT_EQ(runTask(std::move(run)), !failing);
    }
    EXPECT_TRUE(notices->notices.isEmpty());
}

TEST_F(RunGuarded, AnItemOutOfItsWindowIsNotMounted)
{
    QQuickWindow window;
    QQuickItem item;
    EXPECT_FALSE(TovrinKit::mounted(&item));
    // Being parented under a window's content item is what gives the item a window; taking the
    // parent away ends that.
    item.setParentItem(window.contentItem());
    EXPECT_TRUE(TovrinKit::mounted(&item));
    item.setParentItem(nullptr);
    EXPECT_FALSE(TovrinKit::mounted(&item));
}

// One pixel in each band: the white bands compose over each other, the
// front one is the given colour.
TEST(WavesPainter, PaintsThreeBands)
{
    WavesPainter waves;
    waves.setSize(QSizeF(400, 200));
    QList<int> colourChanges;
    QObject::connect(&waves, &WavesPainter::colorChanged, &waves, [&] { colourChanges.append(1); });
    waves.setColor(QColor(0x1f, 0x5e, 0xff));
    waves.setColor(QColor(0x1f, 0x5e, 0xff));
    EXPECT_EQ(colourChanges.size(), 1) << "an equal colour changes nothing";

    QImage image(400, 200, QImage::Format_ARGB32);
    // A new QImage has undefined pixels. Starting from transparent means that the alpha read below
    // comes from the bands alone.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    waves.paint(&painter);
    painter.end();
    // Baselines at 70 ± 10, 100 ± 9 and 136 ± 8 pixels.
    EXPECT_EQ(image.pixelColor(200, 40).alpha(), 0) << "above the waves";
    // Row 85 lies below the back band's lowest edge (80) and above the middle band's highest (91),
    // so only one band covers it: alpha 46 of 255, about 18 percent.
    EXPECT_NEAR(image.pixelColor(200, 85).alpha(), 46, 2) << "back band";
    // Row 118 is below the middle band's lowest edge (109) and above the front band's highest
    // (128), so two translucent whites add up here.
    EXPECT_NEAR(image.pixelColor(200, 118).alpha(), 113, 2) << "back and middle bands";
    // Row 190 is under all three edges; the front band is opaque and hides the two behind it.
    EXPECT_EQ(image.pixelColor(200, 190), QColor(0x1f, 0x5e, 0xff)) << "front band";
}

} // namespace
} // namespace tovrin
