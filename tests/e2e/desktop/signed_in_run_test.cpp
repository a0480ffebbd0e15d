// A person's run of the real host on an X display: signed out, the home
// shows the welcome; signing in as the seeded account makes the managed
// profile current; Connect runs the core, whose mixed port then proxies and
// which the desktop's proxy settings point at; Disconnect puts them back;
// SIGTERM ends the host, the core and the proxy settings. Escape, pressed
// in a field typed into, is the field's first and then the back request.
// Against the stand-in service, with GLib's keyfile settings in a home of
// the test's. Every run fails on a warning it logs that it does not expect.

#include "e2e/run_warnings.h"
#include "support/child_process.h"
#include "support/free_port.h"
#include "support/probe_driver.h"
#include "support/screenshot.h"
#include "support/signed_in_home.h"
#include "support/stand_in_service_process.h"
#include "support/status_notifier_host.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>

namespace tovrin {
namespace {

using namespace test;

/// Run once per language the application ships, for the screenshots of both.
class SignedInRunTest : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        startHost();
    }

    /// Starts the host; `extraPath` goes first on its PATH.
    void startHost(const QString &extraPath = {})
    {
        service = std::make_unique<StandInServiceProcess>(QStringLiteral(TOVRIN_SERVICE_PROGRAM));
        origin = service->origin();
        ASSERT_FALSE(origin.isEmpty()) << "the stand-in service did not start";
        mixedPort = freeLoopbackPort();
        ASSERT_GT(mixedPort, 0);
        // The stored settings a user would have after moving the mixed port.
        ASSERT_TRUE(storeMixedPort(dataDir(), mixedPort));

        QProcessEnvironment environment = environmentInHome(home.path());
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("TOVRIN_BRIDGE_DIR"), QStringLiteral(TOVRIN_BIN_DIR));
        environment.insert(QStringLiteral("TOVRIN_SERVICE_CONFIG_URLS"), service->configUrls());
        environment.insert(QStringLiteral("TOVRIN_PROBE_DRIVE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("TOVRIN_PROBE_REPORT"), home.filePath(QStringLiteral("probe.report")));
        environment.insert(QStringLiteral("LANGUAGE"), QString::fromLatin1(GetParam()));
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
        environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
        markQtMessages(environment);
        if (!extraPath.isEmpty()) {
            environment.insert(
                QStringLiteral("PATH"), extraPath + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
        }
        host.setProcessEnvironment(environment);
        host.setProcessChannelMode(QProcess::SeparateChannels);
        host.start(QStringLiteral(TOVRIN_ENTRY_PROBE), {});
        ASSERT_TRUE(host.waitForStarted(10000));
    }

    void TearDown() override
    {
        if (host.state() != QProcess::NotRunning) {
            host.kill();
            host.waitForFinished(10000);
        }
        log += QString::fromUtf8(host.readAllStandardError());
        const QStringList warnings = unexpectedWarnings(log);
        EXPECT_TRUE(warnings.isEmpty()) << "the run warned:\n"
                                        << warnings.join(u'\n').toStdString() << "\nits log:\n"
                                        << log.toStdString();
    }

    [[nodiscard]] QString dataDir() const { return hostDataDir(home.path()); }

    [[nodiscard]] QString proxyMode() const { return test::desktopProxyMode(home.path()); }

    template <typename Condition> bool waitFor(Condition condition, int milliseconds = 120000)
    {
        return test::waitWhileRunning(host, log, condition, milliseconds);
    }

    /// A picture of the whole window at a size, named as the screenshot helper names them.
    void shotAt(int width, int height, const char *size, const char *page = "home-connected")
    {
        probeAsk(host, QStringLiteral("resize %1 %2").arg(width).arg(height));
        host.waitForFinished(800); // let the layout and the map settle
        shotAs(QStringLiteral("app/%1.%2.%3.png")
                   .arg(QString::fromLatin1(page), QString::fromLatin1(GetParam()), QString::fromLatin1(size)));
    }

    /// A picture of the window as it is.
    void shot(const char *page)
    {
        shotAs(QStringLiteral("app/%1.%2.png").arg(QString::fromLatin1(page), QString::fromLatin1(GetParam())));
    }

    void shotAs(const QString &name)
    {
        const QString file = QDir(screenshotDir()).filePath(name);
        QDir().mkpath(QFileInfo(file).absolutePath());
        EXPECT_TRUE(probeAsk(host, QStringLiteral("shot ") + file).value(QStringLiteral("shot")).toBool())
            << file.toStdString();
    }

    QTemporaryDir home;
    std::unique_ptr<StandInServiceProcess> service;
    QString origin;
    int mixedPort = 0;
    QProcess host;
    QString log;
};

TEST_P(SignedInRunTest, SignInConnectDisconnectAndSigterm)
{
    ASSERT_TRUE(probeSignIn(host, log, dataDir()));

    ASSERT_TRUE(probeAwaitShown(host, QStringLiteral("connectButton"))) << probeTexts(host).join(u'|').toStdString();
    ASSERT_TRUE(probePress(host, QStringLiteral("connectButton")));
    ASSERT_TRUE(waitFor([&] { return proxyMode() == u"manual"; })) << log.toStdString();
    EXPECT_EQ(connectThroughMixedPort(mixedPort, origin), QStringLiteral("HTTP/1.1 200 Connection established"));
    ASSERT_TRUE(probeAwaitShown(host, QStringLiteral("disconnectButton")));
    shotAt(1280, 800, "desktop");
    shotAt(420, 800, "mobile");

    ASSERT_TRUE(probePress(host, QStringLiteral("disconnectButton")));
    ASSERT_TRUE(waitFor([&] { return proxyMode() != u"manual"; })) << "the proxy stayed set\n" << log.toStdString();

    // Connected again, then SIGTERM: the exit puts the proxy back and ends the core.
    ASSERT_TRUE(probePress(host, QStringLiteral("connectButton")));
    ASSERT_TRUE(waitFor([&] { return proxyMode() == u"manual"; })) << log.toStdString();
    const QRegularExpressionMatch connected = QRegularExpression(QStringLiteral("IPC Connected: (\\d+)")).match(log);
    ASSERT_TRUE(connected.hasMatch()) << log.toStdString();
    const qint64 core = connected.captured(1).toLongLong();
    ::kill(static_cast<pid_t>(host.processId()), SIGTERM);
    ASSERT_TRUE(host.waitForFinished(60000)) << "the exit did not end the host";
    EXPECT_EQ(host.exitCode(), 0);
    QDeadlineTimer gone(15000);
    while (processAlive(core) && !gone.hasExpired()) {
        QThread::msleep(50);
    }
    EXPECT_FALSE(processAlive(core)) << "the core outlived the exit";
    EXPECT_NE(proxyMode(), QStringLiteral("manual"));
}

/// The same run on a desktop whose proxy settings cannot be written: its
/// gsettings answers every write with an error.
class RefusedSystemProxyRunTest : public SignedInRunTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("refusing-bin")));
        QFile tool(home.filePath(QStringLiteral("refusing-bin/gsettings")));
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
        tool.write("#!/bin/sh\n"
                   "[ \"$1\" = list-keys ] && exit 0\n"
                   "echo 'Failed to commit: the settings are read-only' >&2\n"
                   "exit 1\n");
        tool.close();
        tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        startHost(home.filePath(QStringLiteral("refusing-bin")));
    }
};

// Connected, but the system proxy is not set: the notice says so and why,
// and the switch is off again.
TEST_P(RefusedSystemProxyRunTest, TheHomeSaysTheSystemProxyWasNotSet)
{
    ASSERT_TRUE(probeSignIn(host, log, dataDir()));
    ASSERT_TRUE(probeAwaitShown(host, QStringLiteral("connectButton"))) << probeTexts(host).join(u'|').toStdString();
    ASSERT_TRUE(probePress(host, QStringLiteral("connectButton")));
    ASSERT_TRUE(probeAwaitShown(host, QStringLiteral("disconnectButton")));
    const QString notice = QString::fromLatin1(GetParam()) == u"en"
        ? QStringLiteral("The system proxy could not be set")
        : QStringLiteral("无法设置系统代理");
    ASSERT_TRUE(waitFor([&] {
        const QStringList texts = probeTexts(host);
        return std::any_of(texts.begin(), texts.end(), [&](const QString &text) { return text.contains(notice); });
    })) << probeTexts(host).join(u'|').toStdString();
    // The notice stays 6 s: one size.
    shotAt(1280, 800, "desktop", "home-system-proxy-failed");
}

/// The same run with a tray host on the session bus, so that the host
/// shows its icon and a click on it opens the tray menu. The tray host is
/// there before the host starts: Qt asks once whether there is one.
class PlainRunTest : public SignedInRunTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        trayHost = std::make_unique<StatusNotifierHost>();
        startHost();
    }

    /// The host's icon among those the tray host holds (other programs on
    /// the bus may show theirs there too); empty until it is there.
    [[nodiscard]] QString hostIcon() const
    {
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        for (const QString &icon : trayHost->items()) {
            const QString name = icon.left(icon.indexOf(u'/'));
            if (bus->servicePid(name).value() == static_cast<uint>(host.processId())) {
                return icon;
            }
        }
        return {};
    }

    [[nodiscard]] QStringList trayMenuRows()
    {
        QStringList rows;
        for (const QJsonValue &row :
            probeAsk(host, QStringLiteral("trayMenu")).value(QStringLiteral("trayMenu")).toArray()) {
            rows.append(row.toString());
        }
        return rows;
    }

    std::unique_ptr<StatusNotifierHost> trayHost;
};

// A person's plain run: signed in, the settings opened and left, the tray
// menu opened from its icon and closed, the log-out dialog opened and
// cancelled, then the ordered exit. Nothing of it measures text outside the
// window's text scale, and the run logs no warning at all (the fixture
// fails it on any).
TEST_P(PlainRunTest, SettingsTrayMenuAndLogOutDialogLogNoWarning)
{
    const bool english = QString::fromLatin1(GetParam()) == u"en";
    ASSERT_TRUE(probeSignIn(host, log, dataDir()));

    ASSERT_TRUE(probePress(host, QStringLiteral("accountAction")));
    ASSERT_TRUE(probeAwaitShown(host, QStringLiteral("accountAdvanced")));
    ASSERT_TRUE(probePress(host, QStringLiteral("accountAdvanced")));
    ASSERT_TRUE(probeAwaitShown(host, QStringLiteral("toolsView"))) << probeTexts(host).join(u'|').toStdString();
    // The page's back button (the account page's lies under it).
    ASSERT_TRUE(probePress(host, QStringLiteral("scaffoldLeadingPress")));
    ASSERT_TRUE(waitFor([&] { return !probeShown(host, QStringLiteral("toolsView")); }));

    ASSERT_TRUE(waitFor([&] { return !hostIcon().isEmpty(); })) << log.toStdString();
    trayHost->callItem(hostIcon(), QStringLiteral("Activate"), {0, 0});
    QStringList rows;
    ASSERT_TRUE(waitFor([&] {
        rows = trayMenuRows();
        return !rows.isEmpty();
    })) << log.toStdString();
    EXPECT_TRUE(rows.contains(english ? QStringLiteral("Show") : QStringLiteral("显示")))
        << rows.join(u'|').toStdString();
    EXPECT_TRUE(probeAsk(host, QStringLiteral("closeTrayMenu")).value(QStringLiteral("closed")).toBool());

    ASSERT_TRUE(probePress(host, QStringLiteral("accountLogOut")));
    ASSERT_TRUE(probeAwaitShown(host, QStringLiteral("dialogMessage")));
    ASSERT_TRUE(probePress(host, QStringLiteral("dialogAction0")));
    ASSERT_TRUE(waitFor([&] { return !probeShown(host, QStringLiteral("dialogMessage")); }));
    EXPECT_TRUE(probeShown(host, QStringLiteral("accountLogOut"))) << "the cancelled log-out left the account";

    ASSERT_TRUE(signalSetUp(host.processId(), "SigCgt", SIGTERM));
    ::kill(static_cast<pid_t>(host.processId()), SIGTERM);
    ASSERT_TRUE(host.waitForFinished(60000)) << "the exit did not end the host";
    log += QString::fromUtf8(host.readAllStandardError());
    EXPECT_EQ(host.exitCode(), 0);
    EXPECT_FALSE(log.contains(QStringLiteral("MeasureScope"))) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, PlainRunTest, ::testing::Values("en", "zh_CN"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

/// Escape in the fields of the real window, typed into first: the field
/// takes the first one, and the app, the page and the text stay.
using EscapeRunTest = SignedInRunTest;

// Signed out, with no tray: Escape in the e-mail or the password field
// leaves the field with its text, and the app runs on; the next Escape,
// with no field focused, is the back request, which at the home root ends
// the app in order.
TEST_P(EscapeRunTest, TheSignInFieldsTakeTheFirstEscapeAndTheNextEndsTheApp)
{
    ASSERT_TRUE(probeAwaitShown(host, QStringLiteral("loginEmail"))) << host.readAllStandardError().toStdString();
    const struct {
        const char *field;
        const char *typed;
    } fields[] = {{"loginEmail", "someone@tovrin.test"}, {"loginPassword", "secret 1"}};
    for (const auto &row : fields) {
        const QString field = QString::fromLatin1(row.field);
        SCOPED_TRACE(row.field);
        ASSERT_TRUE(probeType(host, field, QString::fromLatin1(row.typed)));
        ASSERT_TRUE(probeFocus(host).contains(field));
        ASSERT_TRUE(probeKey(host, QStringLiteral("Escape")));
        EXPECT_FALSE(probeFocus(host).contains(field));
        EXPECT_EQ(probeText(host, field), QString::fromLatin1(row.typed));
        ASSERT_EQ(host.state(), QProcess::Running);
        EXPECT_TRUE(probeShown(host, QStringLiteral("loginButton")));
    }
    shot("welcome-after_escape");
    ASSERT_TRUE(probeKey(host, QStringLiteral("Escape")));
    ASSERT_TRUE(host.waitForFinished(60000)) << "the back request at the home root did not end the app";
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0);
}

// The server search: the first Escape empties the query and keeps the keys,
// the second leaves the field, the third leaves the page.
TEST_P(EscapeRunTest, TheServerSearchClearsThenLeavesThenThePageGoes)
{
    ASSERT_TRUE(probeSignIn(host, log, dataDir()));
    ASSERT_TRUE(probePress(host, QStringLiteral("locationPicker")));
    ASSERT_TRUE(probeAwaitShown(host, QStringLiteral("serverSearch")));
    const QString search = QStringLiteral("serverSearch");
    ASSERT_TRUE(probeType(host, search, QStringLiteral("tok")));
    ASSERT_EQ(probeText(host, search), u"tok");

    ASSERT_TRUE(probeKey(host, QStringLiteral("Escape")));
    EXPECT_EQ(probeText(host, search), QString());
    EXPECT_TRUE(probeFocus(host).contains(search));
    EXPECT_TRUE(probeShown(host, QStringLiteral("serversPage")));
    shot("servers-after_escape");

    ASSERT_TRUE(probeKey(host, QStringLiteral("Escape")));
    EXPECT_FALSE(probeFocus(host).contains(search));
    EXPECT_TRUE(probeShown(host, QStringLiteral("serversPage")));

    ASSERT_TRUE(probeKey(host, QStringLiteral("Escape")));
    EXPECT_TRUE(waitFor([&] { return !probeShown(host, QStringLiteral("serversPage")); }, 30000));
    EXPECT_TRUE(probeShown(host, QStringLiteral("locationPicker")));
    EXPECT_EQ(host.state(), QProcess::Running);
}

// The checkout's coupon: Escape leaves the field, the page and the code
// stay.
TEST_P(EscapeRunTest, TheCouponFieldKeepsThePageAndTheCode)
{
    ASSERT_TRUE(probeSignIn(host, log, dataDir()));
    probeAsk(host, QStringLiteral("resize 1280 1000"));
    ASSERT_TRUE(probePress(host, QStringLiteral("buyPlanAction")));
    // "Next" does nothing until the plans have come.
    ASSERT_TRUE(waitFor(
        [&] {
            return probePress(host, QStringLiteral("plansNext"))
                && probeAwaitShown(host, QStringLiteral("checkoutCoupon"), 20);
        },
        60000))
        << probeTexts(host).join(u'|').toStdString();
    const QString coupon = QStringLiteral("checkoutCoupon");
    ASSERT_TRUE(probeType(host, coupon, QStringLiteral("ABC")));
    ASSERT_TRUE(probeFocus(host).contains(coupon));

    ASSERT_TRUE(probeKey(host, QStringLiteral("Escape")));
    EXPECT_FALSE(probeFocus(host).contains(coupon));
    EXPECT_EQ(probeText(host, coupon), u"ABC");
    EXPECT_TRUE(probeShown(host, coupon));
    EXPECT_EQ(host.state(), QProcess::Running);
}

// A settings text dialog: one Escape from its field closes it and the
// setting keeps its stored value.
TEST_P(EscapeRunTest, OneEscapeInASettingsTextDialogCancelsIt)
{
    ASSERT_TRUE(probeSignIn(host, log, dataDir()));
    probeAsk(host, QStringLiteral("resize 1280 1000"));
    ASSERT_TRUE(probePress(host, QStringLiteral("accountAction")));
    ASSERT_TRUE(probePress(host, QStringLiteral("accountAdvanced")));
    // A press while the sheet still slides in misses the row.
    ASSERT_TRUE(waitFor(
        [&] {
            return probePress(host, QStringLiteral("generalRow"))
                && probeAwaitShown(host, QStringLiteral("testUrlRow"), 20);
        },
        60000));
    const auto storedTestUrl = [this] {
        return storedConfig(dataDir())
            .value(QStringLiteral("appSettingProps"))
            .toObject()
            .value(QStringLiteral("testUrl"));
    };
    const QJsonValue before = storedTestUrl();
    ASSERT_TRUE(probePress(host, QStringLiteral("testUrlRow")));
    ASSERT_TRUE(probeAwaitShown(host, QStringLiteral("inputField")));
    ASSERT_TRUE(probeType(host, QStringLiteral("inputField"), QStringLiteral("/typed")));
    // The click that gave the field the keys put the caret where it landed.
    ASSERT_TRUE(probeText(host, QStringLiteral("inputField")).contains(u"/typed"));

    ASSERT_TRUE(probeKey(host, QStringLiteral("Escape")));
    EXPECT_TRUE(waitFor([&] { return !probeShown(host, QStringLiteral("inputField")); }, 30000));
    EXPECT_TRUE(probeShown(host, QStringLiteral("testUrlRow"))) << "only the dialog went";
    EXPECT_EQ(storedTestUrl(), before);
    EXPECT_EQ(host.state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(Languages, EscapeRunTest, ::testing::Values("en", "zh_CN"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

INSTANTIATE_TEST_SUITE_P(Languages, RefusedSystemProxyRunTest, ::testing::Values("en", "zh_CN"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

INSTANTIATE_TEST_SUITE_P(Languages, SignedInRunTest, ::testing::Values("en", "zh_CN"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
} // namespace tovrin
