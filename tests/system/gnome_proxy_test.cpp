/*
 * Drives a real SystemProxy against the gsettings tool and reads the result back with separate
 * gsettings calls, so a pass means that another process sees the settings. Each test picks a
 * GSettings backend through the environment, which both the proxy's commands and the read-backs
 * inherit. The keyfile and memory cases run directly. The dconf case needs a session bus, so one
 * test starts this same binary again under dbus-run-session, filtered to a second test that does
 * the work.
 */
#include "plugins/proxy/proxy.h"

#include "support/run_task.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

// The desktop's real GNOME proxy settings through gsettings, kept by the
// keyfile and dconf backends in a throw-away home, and by the memory backend
// (which keeps nothing).

namespace tovrin {
namespace {

using test::runTask;

const QString proxySchema = QStringLiteral("org.gnome.system.proxy");

// Ignores the exit code: a failed call or a missing tool gives an empty string, which then fails
// the comparison in the caller. Trimming drops the newline that gsettings prints.
QString gsettings(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("gsettings"), arguments);
    process.waitForFinished();
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

QString get(const QString &schema, const QString &key)
{
    return gsettings({QStringLiteral("get"), schema, key});
}

/// Sets GSETTINGS_BACKEND while it lives.
class Backend {
public:
    explicit Backend(const QByteArray &name)
        : old_(qgetenv("GSETTINGS_BACKEND"))
    {
        // An empty name means no variable at all, so GLib picks its default backend.
        if (name.isEmpty()) {
            qunsetenv("GSETTINGS_BACKEND");
        } else {
            qputenv("GSETTINGS_BACKEND", name);
        }
    }
    ~Backend()
    {
        // A null value means the variable was unset before, while an empty one was set to nothing.
        // Testing isNull keeps the two apart when putting it back.
        if (old_.isNull()) {
            qunsetenv("GSETTINGS_BACKEND");
        } else {
            qputenv("GSETTINGS_BACKEND", old_);
        }
    }
    Backend(const Backend &) = delete;
    Backend &operator=(const Backend &) = delete;

private:
    QByteArray old_;
};

/// What a start writes, read back through gsettings.
void expectStarted(const char *where)
{
    SCOPED_TRACE(where);
    EXPECT_EQ(get(proxySchema, QStringLiteral("mode")), QStringLiteral("'manual'"));
    for (const char *kind : {"http", "https", "socks"}) {
        const QString schema = proxySchema + QLatin1Char('.') + QString::fromLatin1(kind);
        // gsettings prints values as GVariant text: strings carry their single quotes, while the
        // port is an integer and has none.
        EXPECT_EQ(get(schema, QStringLiteral("host")), QStringLiteral("'127.0.0.1'")) << kind;
        EXPECT_EQ(get(schema, QStringLiteral("port")), QStringLiteral("7890")) << kind;
    }
    EXPECT_EQ(get(proxySchema, QStringLiteral("ignore-hosts")), QStringLiteral("['localhost', '*.local']"));
}

// The third entry holds a quote, which would break the quoted list handed to gsettings.
// expectStarted wants only the first two back.
const QStringList bypass{QStringLiteral("localhost"), QStringLiteral("*.local"), QStringLiteral("a'b")};

class GnomeProxyTest : public ::testing::Test {
protected:
    ProcessRunner runner_;
    // Built from runner_, so it has to stay declared after it.
    SystemProxy proxy_{processRun(runner_), ProxyPlatform::desktopLinux};
};

TEST_F(GnomeProxyTest, KeyfileBackendKeepsTheStartAndStopResetsIt)
{
    test::TempHome home;
    Backend backend("keyfile");
    ASSERT_TRUE(runTask(proxy_.startProxy(7890, bypass)));
    expectStarted("gsettings");

    QFile keyfile(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("glib-2.0/settings/keyfile")));
    ASSERT_TRUE(keyfile.open(QIODevice::ReadOnly));
    const QString stored = QString::fromUtf8(keyfile.readAll());
    // Looks for each line anywhere in the file, so one group with the host line is enough here.
    // The check per group is in expectStarted.
    for (const char *line : {"[system/proxy]", "mode='manual'", "ignore-hosts=['localhost', '*.local']",
             "[system/proxy/http]", "[system/proxy/https]", "[system/proxy/socks]", "host='127.0.0.1'", "port=7890"}) {
        EXPECT_TRUE(stored.contains(QString::fromLatin1(line))) << line << "\n" << stored.toStdString();
    }

    ASSERT_TRUE(runTask(proxy_.stopProxy()));
    EXPECT_EQ(get(proxySchema, QStringLiteral("mode")), QStringLiteral("'none'"));
    EXPECT_EQ(get(proxySchema + QStringLiteral(".http"), QStringLiteral("host")), QStringLiteral("''"));
}

TEST_F(GnomeProxyTest, MemoryBackendKeepsNothingSoTheStartIsFalse)
{
    test::TempHome home;
    Backend backend("memory");
    // The memory backend lives inside one gsettings process, so what one call sets is gone when
    // the next one reads.
    EXPECT_FALSE(runTask(proxy_.startProxy(7890, bypass)));
}

TEST_F(GnomeProxyTest, AManualProxyOfTheUserSurvivesTheLaunchStop)
{
    test::TempHome home;
    Backend backend("keyfile");
    const QString http = proxySchema + QStringLiteral(".http");
    gsettings({QStringLiteral("set"), http, QStringLiteral("host"), QStringLiteral("'10.0.0.1'")});
    gsettings({QStringLiteral("set"), http, QStringLiteral("port"), QStringLiteral("3128")});
    gsettings({QStringLiteral("set"), proxySchema, QStringLiteral("mode"), QStringLiteral("'manual'")});

    SystemProxyQueue queue(proxy_);
    runTask(queue.apply(ProxyState{false, true, {}, 7890}));
    EXPECT_EQ(get(proxySchema, QStringLiteral("mode")), QStringLiteral("'manual'"));
    EXPECT_EQ(get(http, QStringLiteral("host")), QStringLiteral("'10.0.0.1'"));
    EXPECT_EQ(get(http, QStringLiteral("port")), QStringLiteral("3128"));
}

// Runs in a child under dbus-run-session (below), where dconf keeps the settings.
TEST_F(GnomeProxyTest, DconfChild)
{
    if (qEnvironmentVariableIsEmpty("TOVRIN_DCONF_CHILD")) {
        GTEST_SKIP() << "runs only as the child of DconfBackendUnderASessionBus";
    }
    Backend backend("");
    ASSERT_TRUE(runTask(proxy_.startProxy(7890, bypass)));
    expectStarted("dconf");
}

TEST_F(GnomeProxyTest, DconfBackendUnderASessionBus)
{
    test::TempHome home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TOVRIN_DCONF_CHILD"), QStringLiteral("1"));
    environment.remove(QStringLiteral("GSETTINGS_BACKEND"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // With inherited sharding the single filtered test could fall to another shard, and the child
    // would then run nothing.
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("dbus-run-session"),
        {QStringLiteral("--"), QCoreApplication::applicationFilePath(),
            QStringLiteral("--gtest_filter=GnomeProxyTest.DconfChild")});
    ASSERT_TRUE(child.waitForFinished(60'000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // Exit code 0 is not enough: a skipped test or an empty filter also exits with 0, but does not
    // count one passed test.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    // The database file shows that dconf itself stored the settings in the throw-away home.
    EXPECT_TRUE(QFile::exists(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("dconf/user"))));
}

} // namespace
} // namespace tovrin
