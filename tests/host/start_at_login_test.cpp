/*
 * Drives the start-at-login channel from the application's end and compares its replies with the
 * desktop entry that is really on disk. The fixture gives the service a config folder inside a
 * temporary home and collects host log lines, so a test can look at the reply, the file and the
 * log after one call. The tests cover writing and removing the entry, judging entries written by
 * hand, refusing bad arguments and a failed write. The last test needs no channel and checks the
 * escaping of the Exec value alone.
 */
#include "channel/binary_messenger.h"
#include "host/host_log.h"
#include "host/launch_at_startup.h"
#include "support/channel_peer.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

namespace tovrin {
namespace {

using test::ChannelPeer;

constexpr auto kChannel = "launch_at_startup";

// The start-at-login channel as the application calls it, over an autostart
// folder in a throw-away home.
class StartAtLogin : public ::testing::Test {
protected:
    StartAtLogin()
    {
        setHostLogSink([this](const QString &line) { logged.append(line); });
        openStartAtLoginChannel(link.hostSide(), launch);
    }
    // The sink holds a pointer to this fixture, so it must be cleared before the list it appends
    // to is destroyed.
    ~StartAtLogin() override { setHostLogSink(nullptr); }

    // A missing answer fails the test here and also comes back as an error result, since a method
    // that returns a value cannot use ASSERT.
    MethodResult call(const QString &method, const QVariant &arguments = {})
    {
        const std::optional<MethodResult> result = app.call(QString::fromLatin1(kChannel), method, arguments);
        EXPECT_TRUE(result.has_value());
        return result.value_or(MethodResult::error(QStringLiteral("no answer")));
    }
    MethodResult setEnabled(const QVariant &value)
    {
        return call(
            QStringLiteral("launchAtStartupSetEnabled"), QVariantMap{{QStringLiteral("setEnabledValue"), value}});
    }
    bool isEnabled() { return call(QStringLiteral("launchAtStartupIsEnabled")).value.toBool(); }
    QString entryPath() const { return launch.entryPath(); }

    // Declaration order matters: launch is built from executable and home, and app from link, so
    // each must follow what it uses.
    test::TempHome home;
    // The space in the path shows that the Exec value has to be quoted.
    QString executable = QStringLiteral("/opt/Tovrin VPN/bin/TovrinVPN");
    LaunchAtStartup launch{executable, home.path() + QStringLiteral("/config")};
    MessengerLink link;
    ChannelPeer app{link.applicationSide()};
    QStringList logged;
};

TEST_F(StartAtLogin, TrueWritesTheEntryAndFalseRemovesIt)
{
    EXPECT_EQ(call(QStringLiteral("launchAtStartupIsEnabled")), MethodResult::success(false));
    EXPECT_EQ(setEnabled(true), MethodResult::success());
    EXPECT_TRUE(isEnabled());

    QFile entry(entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nName=Tovrin VPN\n")));
    // The line breaks on both sides make this match a whole line, so extra arguments or a missing
    // quote would fail.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/opt/Tovrin VPN/bin/TovrinVPN\"\n")));
    // Qt keeps owner, user, group and other in one hex digit each, so the mask 0x7777 covers all
    // four. The expected value is 0x6644, which is mode 0644 with the owner's digit repeated for
    // the user.
    EXPECT_EQ(QFileInfo(entryPath()).permissions() & 0x7777,
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup
            | QFile::ReadOther);

    EXPECT_EQ(setEnabled(false), MethodResult::success());
    EXPECT_FALSE(QFileInfo::exists(entryPath()));
    EXPECT_FALSE(isEnabled());
    EXPECT_EQ(setEnabled(false), MethodResult::success()) << "removing what is not there is no failure";
    EXPECT_TRUE(logged.isEmpty());
}

// Only a regular, visible entry that starts this host counts as on.
TEST_F(StartAtLogin, OnlyOurVisibleEntryCountsAsOn)
{
    // The entries below are written directly, before the service has had a reason to make the
    // folder.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(entryPath()).absolutePath()));
    const QString exec = QStringLiteral("Exec=") + LaunchAtStartup::execValue(executable);
    // Arguments after our command still count as on. Hidden is read without regard to case and on
    // either side of Exec, and an Exec line outside the Desktop Entry group does not count.
    const struct {
        const char *text;
        bool enabled;
    } cases[] = {
        {"[Desktop Entry]\n%1\n", true},
        {"[Desktop Entry]\n%1 --minimized\n", true},
        {"[Desktop Entry]\n%1\nHidden=true\n", false},
        {"[Desktop Entry]\nHidden=True\n%1\n", false},
        {"[Desktop Entry]\n%1\nHidden=false\n", true},
        {"[Desktop Entry]\nExec=/usr/bin/other\n", false},
        {"[Other Group]\n%1\n", false},
    };
    for (const auto &row : cases) {
        QFile file(entryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QString::fromLatin1(row.text).replace(QStringLiteral("%1"), exec).toUtf8());
        file.close();
        EXPECT_EQ(isEnabled(), row.enabled) << row.text;
    }
    // A link to a good entry is not our entry; enabling replaces the link
    // itself and leaves its target alone.
    const QString target = home.filePath(QStringLiteral("elsewhere.desktop"));
    // The file moved here still holds the last row's text, which counts as off, so it is rewritten
    // as a good entry below. That leaves the link as the one reason for the off answer.
    ASSERT_TRUE(QFile::rename(entryPath(), target));
    QFile good(target);
    ASSERT_TRUE(good.open(QIODevice::WriteOnly | QIODevice::Truncate));
    good.write((QStringLiteral("[Desktop Entry]\n") + exec + QLatin1Char('\n')).toUtf8());
    good.close();
    ASSERT_TRUE(QFile::link(target, entryPath()));
    EXPECT_FALSE(isEnabled());
    EXPECT_EQ(setEnabled(true), MethodResult::success());
    EXPECT_FALSE(QFileInfo(entryPath()).isSymLink());
    EXPECT_TRUE(isEnabled());
    // The target is read again because writing through the link would have changed this file
    // instead of replacing the link.
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    EXPECT_EQ(good.readAll(), (QStringLiteral("[Desktop Entry]\n") + exec + QLatin1Char('\n')).toUtf8());
}

TEST_F(StartAtLogin, ArgumentsFollowTheChannelsRules)
{
    const QString badArgs = QStringLiteral("launchAtStartupSetEnabled: setEnabledValue");
    // Arguments that are not a map are answered with success and change nothing. Once there is a
    // map, the value must be a real boolean: a missing key, null, the text true and the number 1
    // all give bad_args.
    const struct {
        const char *name;
        QVariant arguments;
        MethodResult reply;
    } cases[] = {
        {"no map", QVariant(), MethodResult::success()},
        {"a list", QVariantList{true}, MethodResult::success()},
        {"no key", QVariantMap{}, MethodResult::error(QStringLiteral("bad_args"), badArgs)},
        {"null", QVariantMap{{QStringLiteral("setEnabledValue"), QVariant()}},
            MethodResult::error(QStringLiteral("bad_args"), badArgs)},
        {"text", QVariantMap{{QStringLiteral("setEnabledValue"), QStringLiteral("true")}},
            MethodResult::error(QStringLiteral("bad_args"), badArgs)},
        {"number", QVariantMap{{QStringLiteral("setEnabledValue"), qlonglong(1)}},
            MethodResult::error(QStringLiteral("bad_args"), badArgs)},
    };
    for (const auto &row : cases) {
        EXPECT_EQ(call(QStringLiteral("launchAtStartupSetEnabled"), row.arguments), row.reply) << row.name;
        EXPECT_FALSE(QFileInfo::exists(entryPath())) << row.name;
    }
    EXPECT_EQ(call(QStringLiteral("launchAtStartupToggle")), MethodResult::notImplemented());
}

// The service's own failure is no error on the channel, as the application
// expects, but it is logged, and the state stays as it really is.
TEST_F(StartAtLogin, AFailedWriteRepliesSuccessLogsAndStaysOff)
{
    QFile blocker(QFileInfo(entryPath()).absolutePath());
    // The parent folder must exist before the blocking file can be created in it.
    ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/config")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)) << "a file where the autostart folder belongs";
    blocker.close();

    EXPECT_EQ(setEnabled(true), MethodResult::success());
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.first().startsWith(QStringLiteral("start at login could not be changed: ")))
        << logged.first().toStdString();
    EXPECT_FALSE(isEnabled());
}

// Two layers of escaping add up. Inside the quotes a double quote, dollar sign, backtick or
// backslash gets a backslash, and then each backslash is doubled for the entry file. So a quote
// ends up behind two backslashes, and one backslash becomes four. A percent sign is doubled, since
// a single one starts a field code, and a line break becomes a backslash and the letter n.
TEST(StartAtLoginExec, EscapesAsADesktopEntry)
{
    const struct {
        const char *path;
        const char *exec;
    } cases[] = {
        {"/usr/bin/TovrinVPN", R"("/usr/bin/TovrinVPN")"},
        {"/opt/a b/TovrinVPN", R"("/opt/a b/TovrinVPN")"},
        {R"(/opt/"q"/x)", R"("/opt/\\"q\\"/x")"},
        {R"(/opt/$HOME/`x`)", R"("/opt/\\$HOME/\\`x\\`")"},
        {R"(/opt/back\slash)", R"("/opt/back\\\\slash")"},
        {"/opt/100%/x", R"("/opt/100%%/x")"},
        {"/opt/new\nline", R"("/opt/new\nline")"},
    };
    for (const auto &row : cases) {
        EXPECT_EQ(LaunchAtStartup::execValue(QString::fromUtf8(row.path)), QString::fromUtf8(row.exec)) << row.path;
    }
}

} // namespace
} // namespace tovrin
