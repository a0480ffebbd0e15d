#include "common/settings/preferences.h"
#include "common/settings/secret_store.h"
#include "common/system/single_instance_lock.h"
#include "database/age_keys.h"
#include "support/child_process.h"
#include "support/probe_driver.h"
#include "support/run_task.h"
#include "support/screenshot.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

namespace tovrin {
namespace {

/// The host run from a folder of its own over a home of the test's, as a
/// real process: its exit code, its log and the probe's report.
class EntryProcessFixture : public ::testing::Test {
protected:
    struct Child {
        std::unique_ptr<QProcess> process;
        QString report;
    };

    /// The data folder of the run (the application's data location).
    [[nodiscard]] QString dataDir() const { return home.filePath(QStringLiteral("data/Tovrin/TovrinVPN")); }

    Child start(const QString &name, const QString &bridgeDir, const QStringList &extra = {})
    {
        QProcessEnvironment environment = test::environmentInHome(home.path());
        const QString runtime = home.filePath(QStringLiteral("run-") + name);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("TOVRIN_BRIDGE_DIR"), bridgeDir);
        environment.insert(QStringLiteral("TOVRIN_SERVICE_CONFIG_URLS"), QStringLiteral("http://127.0.0.1:9/config"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        Child child;
        child.report = home.filePath(name + QStringLiteral(".report"));
        environment.insert(QStringLiteral("TOVRIN_PROBE_REPORT"), child.report);
        for (const QString &entry : extra) {
            environment.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        }
        child.process = std::make_unique<QProcess>();
        child.process->setProcessEnvironment(environment);
        child.process->setProcessChannelMode(QProcess::SeparateChannels);
        child.process->start(QStringLiteral(TOVRIN_ENTRY_PROBE), {});
        EXPECT_TRUE(child.process->waitForStarted(10000));
        return child;
    }

    static QStringList reportOf(const Child &child)
    {
        QFile file(child.report);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    static QString reported(const Child &child, const QString &key)
    {
        for (const QString &line : reportOf(child)) {
            if (line.startsWith(key + u' ')) {
                return line.mid(key.size() + 1);
            }
        }
        return {};
    }
    static QRect rectOf(const QString &text)
    {
        const QStringList parts = text.split(u',');
        return parts.size() == 4 ? QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt())
                                 : QRect();
    }
    /// Waits (on a loaded, sanitised build: long) until the window shows.
    static bool waitVisible(Child &child)
    {
        for (int i = 0; i < 1200; ++i) {
            if (reportOf(child).contains(QStringLiteral("visible"))) {
                return true;
            }
            if (child.process->waitForFinished(100)) {
                return reportOf(child).contains(QStringLiteral("visible"));
            }
        }
        return false;
    }
    static void stop(Child &child)
    {
        if (child.process->state() != QProcess::NotRunning) {
            child.process->kill();
            child.process->waitForFinished(10000);
        }
    }

    QTemporaryDir home;
    const QString bridgeDir = QStringLiteral(TOVRIN_BIN_DIR);
};

// A second copy on the same data folder ends with 0 within 5 s and says why;
// it shows nothing.
TEST_F(EntryProcessFixture, ASecondInstanceEndsWithZeroAndShowsNothing)
{
    Child first = start(QStringLiteral("first"), bridgeDir);
    ASSERT_TRUE(waitVisible(first)) << first.process->readAllStandardError().toStdString();

    // It ends well within 5 s (1.5 to 3.7 s sanitised under a load of 15 to
    // 17); the limit leaves room for a busier machine.
    QElapsedTimer clock;
    clock.start();
    Child second = start(QStringLiteral("second"), bridgeDir);
    ASSERT_TRUE(second.process->waitForFinished(15000)) << "the second instance did not end";
    std::printf("second instance ended after %lld ms\n", static_cast<long long>(clock.elapsed()));
    EXPECT_EQ(second.process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process->exitCode(), 0);
    const QString log = QString::fromUtf8(second.process->readAllStandardError());
    EXPECT_TRUE(log.contains(QStringLiteral("another instance owns the data directory, exiting"))) << log.toStdString();
    EXPECT_FALSE(reportOf(second).contains(QStringLiteral("visible")));
    EXPECT_TRUE(first.process->state() == QProcess::Running) << "the first instance is not disturbed";
    stop(first);
}

// Held by another process, the data folder stays untouched: no database, no
// settings, no window.
TEST_F(EntryProcessFixture, ASecondInstanceNeverOpensTheDatabase)
{
    ASSERT_TRUE(QDir().mkpath(dataDir()));
    const QString lockPath = QDir(dataDir()).filePath(QStringLiteral("TovrinVPN.lock"));
    SingleInstanceLock holder([lockPath]() -> QCoro::Task<QString> { co_return lockPath; });
    ASSERT_TRUE(test::runTask(holder.acquire()));

    Child second = start(QStringLiteral("second"), bridgeDir);
    ASSERT_TRUE(second.process->waitForFinished(15000));
    EXPECT_EQ(second.process->exitCode(), 0);
    EXPECT_FALSE(reportOf(second).contains(QStringLiteral("visible")));
    const QStringList left = QDir(dataDir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    EXPECT_EQ(left, QStringList{QStringLiteral("TovrinVPN.lock")}) << left.join(u' ').toStdString();
}

// A start that fails (here: no native bridge) shows the start-up error page
// in a 680 x 580 window centred on the cursor's screen; its close button
// ends the process with 0, and nothing of the run started.
TEST_F(EntryProcessFixture, AMissingBridgeShowsTheStartUpErrorPage)
{
    const QString empty = home.filePath(QStringLiteral("no-bridge"));
    ASSERT_TRUE(QDir().mkpath(empty));
    for (const QString &locale : {QStringLiteral("en"), QStringLiteral("zh_CN")}) {
        const QString shot = home.filePath(QStringLiteral("shot-") + locale + QStringLiteral(".png"));
        Child child = start(QStringLiteral("failed-") + locale, empty,
            {QStringLiteral("TOVRIN_PROBE_SHOT=") + shot, QStringLiteral("TOVRIN_PROBE_CLOSE=1"),
                QStringLiteral("LANGUAGE=") + locale, QStringLiteral("LC_ALL=") + locale + QStringLiteral(".UTF-8"),
                QStringLiteral("LANG=") + locale + QStringLiteral(".UTF-8")});
        ASSERT_TRUE(child.process->waitForFinished(120000));
        const QString log = QString::fromUtf8(child.process->readAllStandardError());
        EXPECT_EQ(child.process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.process->exitCode(), 0) << log.toStdString();
        const QStringList report = reportOf(child);
        ASSERT_TRUE(report.contains(QStringLiteral("close"))) << report.join(u'|').toStdString() << log.toStdString();

        const QRect window = rectOf(reported(child, QStringLiteral("geometry")));
        const QRect screen = rectOf(reported(child, QStringLiteral("screen")));
        EXPECT_EQ(window.size(), QSize(680, 580));
        // The window is placed by its frame, so the client area sits inside the
        // frame's border of the centred place (2 px under the offscreen platform).
        constexpr int kFrameBorder = 8;
        EXPECT_NEAR(window.x(), screen.x() + (screen.width() - 680) / 2, kFrameBorder);
        EXPECT_NEAR(window.y(), screen.y() + (screen.height() - 580) / 2, kFrameBorder);
        const QImage image(shot);
        ASSERT_FALSE(image.isNull());
        test::saveScreenshot(QStringLiteral("entry/init-error.") + locale, image);

        // Nothing of the run: no migration, no database, no managers.
        EXPECT_FALSE(QFile::exists(QDir(dataDir()).filePath(QStringLiteral("database.sqlite"))));
        EXPECT_FALSE(log.contains(QStringLiteral("initTovrin"))) << log.toStdString();
    }
}

// The old store is migrated by the first start and left alone by the next.
TEST_F(EntryProcessFixture, AnOldStoreMigratesOnce)
{
    ASSERT_TRUE(QDir().mkpath(dataDir()));
    const QString preferencesPath = QDir(dataDir()).filePath(QStringLiteral("preferences.ini"));
    {
        QSettings old(preferencesPath, QSettings::IniFormat);
        old.setValue(QStringLiteral("clash_config"), QStringLiteral("{\"mixed-port\": 7999}"));
    }
    for (const QString &name : {QStringLiteral("first"), QStringLiteral("again")}) {
        Child child = start(name, bridgeDir);
        ASSERT_TRUE(waitVisible(child)) << child.process->readAllStandardError().toStdString();
        stop(child);
        QSettings store(preferencesPath, QSettings::IniFormat);
        EXPECT_FALSE(store.contains(QStringLiteral("clash_config"))) << name.toStdString();
        EXPECT_EQ(store.value(QStringLiteral("version")).toInt(), 1) << name.toStdString();
        EXPECT_TRUE(store.value(QStringLiteral("config")).toString().contains(QStringLiteral("7999")))
            << name.toStdString();
    }
}

// The start-up error page in a real process over a damaged database, driven
// through the probe's commands: what it shows, what Copy puts on the
// clipboard, and that Exit and a confirmed Clear data end the process with 0.
class InitErrorProcessFixture : public EntryProcessFixture {
protected:
    [[nodiscard]] QString cacheDir() const { return home.filePath(QStringLiteral("cache/Tovrin/TovrinVPN")); }

    void damageDatabase()
    {
        ASSERT_TRUE(QDir().mkpath(dataDir()));
        QFile file(QDir(dataDir()).filePath(QStringLiteral("database.sqlite")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'z'));
    }

    Child startDriven(const QString &name, const QString &locale = QStringLiteral("en"))
    {
        return start(name, bridgeDir,
            {QStringLiteral("TOVRIN_PROBE_DRIVE=1"), QStringLiteral("LANGUAGE=") + locale,
                QStringLiteral("LC_ALL=") + locale + QStringLiteral(".UTF-8"),
                QStringLiteral("LANG=") + locale + QStringLiteral(".UTF-8")});
    }

    static QJsonObject ask(Child &child, const QString &command) { return test::probeAsk(*child.process, command); }
    static QStringList textsOf(Child &child) { return test::probeTexts(*child.process); }
    /// Presses once the item shows (a dialog rises over some frames).
    static ::testing::AssertionResult press(Child &child, const QString &name)
    {
        return test::probePress(*child.process, name);
    }

    /// The processes the child started that still run.
    static QString childrenOf(const Child &child)
    {
        QFile file(QStringLiteral("/proc/%1/task/%1/children").arg(child.process->processId()));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed() : QString();
    }

    static bool endsWithZero(Child &child, const char *what)
    {
        QElapsedTimer clock;
        clock.start();
        // Under a few seconds unloaded; room for a sanitised build on a busy machine.
        const bool ended = child.process->state() == QProcess::NotRunning || child.process->waitForFinished(60000);
        std::printf("%s: the process ended after %lld ms (status %d, code %d)\n", what,
            static_cast<long long>(clock.elapsed()), static_cast<int>(child.process->exitStatus()),
            child.process->exitCode());
        return ended && child.process->exitStatus() == QProcess::NormalExit && child.process->exitCode() == 0;
    }
};

TEST_F(InitErrorProcessFixture, ADamagedDatabaseShowsThePageWhoseCopyAndExitWork)
{
    damageDatabase();
    for (const auto &[locale, title] : {std::pair{QStringLiteral("en"), QStringLiteral("Startup failed")},
             std::pair{QStringLiteral("zh_CN"), QStringLiteral("启动失败")}}) {
        Child child = startDriven(QStringLiteral("damaged-") + locale, locale);
        ASSERT_TRUE(waitVisible(child)) << child.process->readAllStandardError().toStdString();
        const QStringList texts = textsOf(child);
        ASSERT_TRUE(texts.contains(title)) << texts.join(u'|').toStdString();
        QString error;
        for (const QString &text : texts) {
            if (text.contains(QStringLiteral("not a database"))) {
                error = text;
            }
        }
        EXPECT_FALSE(error.isEmpty()) << texts.join(u'|').toStdString();
        EXPECT_EQ(childrenOf(child), QString()) << "no core runs";
        if (locale == u"en") {
            EXPECT_TRUE(texts.contains(QStringLiteral("Error details"))) << texts.join(u'|').toStdString();
            EXPECT_TRUE(texts.contains(QStringLiteral("Stack trace")));
            // The trace of where the start's failure was caught: its frames,
            // with the names the symbol tables give, on the page and in Copy.
            QString trace;
            for (const QString &text : texts) {
                if (text.startsWith(QStringLiteral("#0 "))) {
                    trace = text;
                }
            }
            const QStringList frames = trace.split(QLatin1Char('\n'));
            EXPECT_GE(frames.size(), 3) << texts.join(u'|').toStdString();
            // Named frames: a demangled C++ name, "Class::function(...)".
            EXPECT_TRUE(trace.contains(QStringLiteral("::"))) << trace.toStdString();
            ASSERT_TRUE(press(child, QStringLiteral("copyButton")));
            EXPECT_EQ(ask(child, QStringLiteral("clipboard")).value(QStringLiteral("clipboard")).toString(),
                QStringLiteral("=== ERROR ===\n") + error + QStringLiteral("\n\n=== STACK TRACE ===\n") + trace);
        }
        ASSERT_TRUE(press(child, QStringLiteral("exitButton")));
        EXPECT_TRUE(endsWithZero(child, "exit")) << child.process->readAllStandardError().toStdString();
        stop(child);
    }
}

TEST_F(InitErrorProcessFixture, ClearDataLeavesOnlyTheLockAndTheNextStartRuns)
{
    damageDatabase();
    for (const char *name : {"config.yaml", "profiles/1.yaml", "scripts/2.js", "providers/rules/ads"}) {
        const QString path = QDir(dataDir()).filePath(QString::fromLatin1(name));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    ASSERT_TRUE(QDir().mkpath(cacheDir() + QStringLiteral("/icons")));
    // The application's credential-store entries, where the session has a store.
    const QStringList entries{QString::fromLatin1(Preferences::serviceSignInEntry),
        QString::fromLatin1(Preferences::controllerSecretEntry), QString::fromLatin1(Preferences::inboundPasswordEntry),
        AgeKeyStore::entryFor(1)};
    const bool keyring = !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
    QtKeychainSecretStore store(Preferences::keychainServiceName());
    if (keyring) {
        for (const QString &entry : entries) {
            test::runTask(store.write(entry, QStringLiteral("secret-of-") + entry));
        }
    }

    Child child = startDriven(QStringLiteral("clear"));
    ASSERT_TRUE(waitVisible(child)) << child.process->readAllStandardError().toStdString();
    ASSERT_TRUE(press(child, QStringLiteral("clearDataButton")));
    ASSERT_TRUE(press(child, QStringLiteral("confirmConfirm")));
    EXPECT_TRUE(endsWithZero(child, "clear data")) << child.process->readAllStandardError().toStdString();
    stop(child);

    const QStringList left = QDir(dataDir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
    EXPECT_EQ(left, QStringList{QStringLiteral("TovrinVPN.lock")}) << left.join(u' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(cacheDir()));
    if (keyring) {
        for (const QString &entry : entries) {
            EXPECT_EQ(test::runTask(store.read(entry)), std::nullopt) << entry.toStdString();
        }
    }

    Child again = startDriven(QStringLiteral("again"));
    ASSERT_TRUE(waitVisible(again)) << again.process->readAllStandardError().toStdString();
    EXPECT_FALSE(textsOf(again).contains(QStringLiteral("Startup failed")));
    stop(again);
}

} // namespace
} // namespace tovrin
