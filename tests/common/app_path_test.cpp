/*
 * Checks how AppPath turns two injected asynchronous sources, one for the home and one for the
 * scratch directory, into the paths the application uses. Most tests pass fixed sources and
 * compare the resulting text. Others count calls to a source to show that the home is looked up
 * once and its result, or its failure, is reused. The rest cover permissions, rejected names,
 * created directories and the location of the core program.
 */
#include "common/files/app_path.h"

#include "support/fixed_path.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QCoroTimer>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using test::fixedPath;
using test::runTask;

TEST(AppPath, EveryPathResolvesUnderTheInjectedHome)
{
    test::TempHome home;
    const QString h = home.filePath(QStringLiteral("support"));
    AppPath paths(fixedPath(h), fixedPath(home.filePath(QStringLiteral("scratch"))));

    // Each row holds a deferred call, because every path getter returns a task that must be run to
    // get its text. For example, getProfilePath("42") has to give the home followed by
    // /profiles/42.yaml.
    const std::pair<std::function<QCoro::Task<QString>()>, QString> cases[] = {
        {[&] { return paths.homeDirPath(); }, h},
        {[&] { return paths.databasePath(); }, h + "/database.sqlite"},
        {[&] { return paths.configFilePath(); }, h + "/config.yaml"},
        {[&] { return paths.profilesPath(); }, h + "/profiles"},
        {[&] { return paths.getProfilePath(QStringLiteral("42")); }, h + "/profiles/42.yaml"},
        {[&] { return paths.getProvidersRootPath(); }, h + "/profiles/providers"},
        {[&] { return paths.getProviderDirPath(42, QStringLiteral("rules")); }, h + "/profiles/providers/42/rules"},
        {[&] { return paths.providerCacheRootPath(); }, h + "/providers"},
        {[&] { return paths.getProviderCachePath(QStringLiteral("ads")); }, h + "/providers/rules/ads"},
        {[&] { return paths.scriptsDirPath(); }, h + "/scripts"},
        {[&] { return paths.getScriptPath(QStringLiteral("7")); }, h + "/scripts/7.js"},
        {[&] { return paths.lockFilePath(); }, h + "/TovrinVPN.lock"},
        {[&] { return paths.sharedPreferencesPath(); }, h + "/preferences.ini"},
    };
    for (const auto &[actual, expected] : cases) {
        EXPECT_EQ(runTask(actual()), expected);
    }
    // Tested by prefix only, since the end of the name differs from call to call.
    EXPECT_TRUE(runTask(paths.tempFilePath()).startsWith(home.filePath(QStringLiteral("scratch")) + "/temp"));
}

TEST(AppPath, TwoTemporaryPathsDiffer)
{
    test::TempHome home;
    AppPath paths(fixedPath(home.path()), fixedPath(home.path()));
    EXPECT_NE(runTask(paths.tempFilePath()), runTask(paths.tempFilePath()));
}

TEST(AppPath, DefaultScratchDirectoryIsAPrivateFolderInTheHome)
{
    test::TempHome home;
    // A null scratch source selects the fallback, a tmp folder below the home.
    AppPath paths(fixedPath(home.filePath(QStringLiteral("h"))), nullptr);
    const QString scratch = runTask(paths.tempDirPath());
    EXPECT_EQ(scratch, home.filePath(QStringLiteral("h/tmp")));
    // In Qt's permission flags the two lowest hex digits hold the group and other bits, so 0x0077
    // covers read, write and execute for both.
    EXPECT_EQ(QFileInfo(scratch).permissions() & 0x0077, 0) << "group or others may enter";
}

TEST(AppPath, PlatformHomeIsOwnerOnly)
{
    // Must exist before the call below: the platform directory is looked up without an AppPath
    // object and is expected inside this temporary home.
    test::TempHome home;
    const QString dir = runTask(AppPath::platformSupportDirectory());
    EXPECT_TRUE(dir.startsWith(home.path()));
    const auto permissions = QFileInfo(dir).permissions();
    EXPECT_TRUE(permissions & QFileDevice::WriteOwner);
    // The combined mask gives false only when none of the three bits is set.
    EXPECT_FALSE(permissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther));
}

TEST(AppPath, HomeIsResolvedOnceAndSharedByConcurrentReads)
{
    int calls = 0;
    AppPath paths(
        [&calls]() -> QCoro::Task<QString> {
            ++calls;
            // Keeps the first lookup pending while the second path is requested. Without the wait
            // the first would already be finished, and sharing a lookup in progress would go
            // untested.
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
            co_return QStringLiteral("/home/x");
        },
        fixedPath(QStringLiteral("/tmp/x")));
    auto both = [&paths]() -> QCoro::Task<QStringList> {
        // Both tasks are created before either is awaited; awaiting the first straight away would
        // make the reads sequential.
        auto first = paths.databasePath();
        auto second = paths.configFilePath();
        const QString a = co_await first;
        const QString b = co_await second;
        co_return QStringList{a, b};
    };
    EXPECT_EQ(runTask(both()),
        (QStringList{QStringLiteral("/home/x/database.sqlite"), QStringLiteral("/home/x/config.yaml")}));
    // A third read, after the lookup has completed, must use the stored result too, so the count
    // stays at 1.
    runTask(paths.lockFilePath());
    EXPECT_EQ(calls, 1);
}

TEST(AppPath, FailedHomeFailsEveryPathTheSameWay)
{
    int calls = 0;
    AppPath paths(
        [&calls]() -> QCoro::Task<QString> {
            ++calls;
            throw std::runtime_error("no support directory");
            // Never reached, but it makes the lambda a coroutine. Without it the exception would
            // leave the call itself instead of being carried by the returned task.
            co_return QString();
        },
        fixedPath(QStringLiteral("/tmp/x")));
    EXPECT_THROW(runTask(paths.databasePath()), std::runtime_error);
    EXPECT_THROW(runTask(paths.getProfilePath(QStringLiteral("1"))), std::runtime_error);
    // The failure is kept like a result: two failed requests, one call to the source.
    EXPECT_EQ(calls, 1);
}

TEST(AppPath, NamesFromOutsideStayInTheirDirectory)
{
    AppPath paths(fixedPath(QStringLiteral("/home/x")), fixedPath(QStringLiteral("/tmp/x")));
    // A name must be a single path component. So "a/b" is refused although it would stay below the
    // directory, and so are the empty name and the two dot names, which would not name a file of
    // their own.
    for (const char *bad : {"", ".", "..", "../etc/passwd", "a/b"}) {
        EXPECT_THROW(runTask(paths.getProfilePath(QString::fromLatin1(bad))), std::invalid_argument) << bad;
        EXPECT_THROW(runTask(paths.getScriptPath(QString::fromLatin1(bad))), std::invalid_argument) << bad;
        EXPECT_THROW(runTask(paths.getProviderCachePath(QString::fromLatin1(bad))), std::invalid_argument) << bad;
    }
}

TEST(AppPath, ProviderDirectoriesAreCreated)
{
    test::TempHome home;
    AppPath paths(fixedPath(home.path()), fixedPath(home.path()));
    // The parent folders profiles and providers do not exist yet, so they have to be created along
    // with the two leaves.
    runTask(paths.ensureProviderDirs(42));
    EXPECT_TRUE(QFileInfo(home.filePath(QStringLiteral("profiles/providers/42/proxies"))).isDir());
    EXPECT_TRUE(QFileInfo(home.filePath(QStringLiteral("profiles/providers/42/rules"))).isDir());
}

TEST(AppPath, CoreSitsBesideTheExecutable)
{
    // Works on the text alone: the last component, app, is replaced by TovrinCore, and the path
    // need not exist.
    EXPECT_EQ(AppPath::corePathFor(QStringLiteral("/Applications/X.app/Contents/MacOS/app")),
        QStringLiteral("/Applications/X.app/Contents/MacOS/TovrinCore"));
    EXPECT_EQ(AppPath::corePath(), AppPath::executableDirPath() + QStringLiteral("/TovrinCore"));
    EXPECT_EQ(AppPath::executableExtension(), QString());
}

} // namespace
} // namespace tovrin
