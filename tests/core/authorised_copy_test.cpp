// The authorised copy of the core as another account meets it: a real copy
// with real file capabilities, run by an account other than root with Qt's
// path variables pointing at a planted plugin. Needs root (to make the copy
// and to run as another account) and a file system that keeps capabilities.

#include "planted_plugin.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrin {
namespace {

constexpr unsigned kOtherAccount = 65534;

/// The "CapEff" line of a running process, or empty.
QString effectiveCapabilities(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return {};
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("CapEff:")) {
            return QString::fromLatin1(line.mid(7).trimmed());
        }
    }
    return {};
}

/// Whether every folder from `path` up lets other accounts through.
bool everyAccountReaches(const QString &path)
{
    for (QString at = QDir(path).absolutePath();; at = QFileInfo(at).absolutePath()) {
        struct stat info { };
        if (::stat(QFile::encodeName(at).constData(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) {
            return false;
        }
        if (at == QStringLiteral("/")) {
            return true;
        }
    }
}

class RaisedCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "granting capabilities and running as another account need root";
        }
        if (!QFile::exists(QStringLiteral("/usr/sbin/setcap"))) {
            GTEST_SKIP() << "setcap is missing";
        }
        // Beside the test program, where every account must reach it: a
        // checkout may lie in a folder of its owner's alone (a clean clone in
        // a folder of mktemp's), and then in the temporary folder. A shared
        // /tmp mounted without capabilities shows as no raise, and skips.
        QString base = QCoreApplication::applicationDirPath();
        if (!everyAccountReaches(base)) {
            base = QDir::tempPath();
        }
        if (!everyAccountReaches(base)) {
            GTEST_SKIP() << "no folder that every account reaches for the copy";
        }
        root_ = std::make_unique<QTemporaryDir>(base + "/raised-XXXXXX");
        ASSERT_TRUE(root_->isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(root_->path()).constData(), 0755), 0);
        copy_ = root_->filePath(QStringLiteral("TovrinCore"));
        ASSERT_TRUE(QFile::copy(test::standInCorePath(), copy_));
        ASSERT_EQ(::chmod(QFile::encodeName(copy_).constData(), 0755), 0);
        if (QProcess::execute(
                QStringLiteral("/usr/sbin/setcap"), {QStringLiteral("cap_net_admin,cap_net_bind_service+ep"), copy_})
            != 0) {
            GTEST_SKIP() << "this file system keeps no capabilities";
        }
        mark_ = test::plantPlugin(root_->filePath(QStringLiteral("plant")));

        // The core's socket, open to the other account.
        server_.setSocketOptions(QLocalServer::WorldAccessOption);
        ASSERT_TRUE(server_.listen(root_->filePath(QStringLiteral("core.sock"))));
    }

    void TearDown() override
    {
        if (core_.state() != QProcess::NotRunning) {
            core_.kill();
            core_.waitForFinished(10000);
        }
    }

    /// Starts the copy as `account` with every Qt path variable at the planted
    /// plugin's folder, and waits until it has connected: its network
    /// manager, and with it every network-access backend, is loaded by then.
    void startCopyAs(unsigned account)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &name : test::qtPathVariables()) {
            environment.insert(name, root_->filePath(QStringLiteral("plant")));
        }
        core_.setProcessEnvironment(environment);
        core_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        core_.setChildProcessModifier([account] {
            const gid_t group = account;
            if (::setgroups(1, &group) != 0 || ::setgid(account) != 0 || ::setuid(account) != 0) {
                ::_exit(127);
            }
        });
        core_.start(copy_, {server_.fullServerName()});
        ASSERT_TRUE(core_.waitForStarted(10000));
        ASSERT_TRUE(test::waitUntil([this] { return server_.hasPendingConnections(); }, std::chrono::seconds(30)))
            << "the core never connected";
    }

    std::unique_ptr<QTemporaryDir> root_;
    QString copy_;
    QString mark_;
    QLocalServer server_;
    QProcess core_;
};

TEST_F(RaisedCore, APlantedPluginLoadsIntoACoreThatRunsAsItsCaller)
{
    // Root runs it without a raise (root has every capability already): the
    // caller's paths count, and the plant is one Qt takes.
    startCopyAs(0);
    EXPECT_TRUE(QFile::exists(mark_)) << "the planted plugin is not one Qt loads";
}

TEST_F(RaisedCore, APlantedPluginNeverLoadsIntoTheCopyRunningWithItsCapabilities)
{
    startCopyAs(kOtherAccount);
    const QString capabilities = effectiveCapabilities(core_.processId());
    if (capabilities == QStringLiteral("0000000000000000")) {
        GTEST_SKIP() << "this system grants no file capabilities on exec";
    }
    EXPECT_EQ(capabilities, QStringLiteral("0000000000001400")) << "cap_net_admin and cap_net_bind_service";
    EXPECT_FALSE(QFile::exists(mark_)) << "a planted plugin ran with the copy's capabilities";
}

} // namespace
} // namespace tovrin
