/*
 * Runs clearAppData against temporary directories, an in-memory secret store and a fake database,
 * then checks what is left. The fixture builds paths and preferences over one home directory, and
 * the fake database shares its secret store with the preferences. fillHome puts files and
 * credentials in place, and the close hook samples the state in the middle of the wipe. Together
 * the tests fix the order: preferences and secrets go first, then the database is closed, then
 * files are deleted. A failed preferences wipe stops the sequence, while a failed close is only
 * logged.
 */
#include "common/files/app_path.h"
#include "common/settings/app_data.h"
#include "common/settings/memory_secret_store.h"
#include "common/settings/preferences.h"

#include "support/fixed_path.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace tovrin {
namespace {

using test::fixedPath;
using test::runTask;

/// A database that records when it was closed and what the disk looked
/// like at that moment, and lists its own profiles' age keys.
class FakeDatabase final : public ClosableDatabase {
public:
    std::function<void()> onClose;
    bool failClose = false;
    int closes = 0;
    std::shared_ptr<SecretStore> secrets;
    QList<std::int64_t> listedProfileIds;
    // Keeps the last argument of removeProfileSecrets, so a test can tell ids passed in by the
    // caller from those in listedProfileIds.
    QList<std::int64_t> idsFromOutside;

    QCoro::Task<void> close() override
    {
        ++closes;
        if (onClose) {
            onClose();
        }
        // Thrown after the count and the hook have run, so a failing close still counts as an
        // attempt. Because this is a coroutine, the exception reaches the caller when the task is
        // awaited.
        if (failClose) {
            throw std::runtime_error("database is already closed");
        }
        co_return;
    }

    QCoro::Task<void> removeProfileSecrets(QList<std::int64_t> alsoProfileIds) override
    {
        idsFromOutside = alsoProfileIds;
        // Joins both id sources: with 30 listed and 1 and 12 passed in, three age keys are
        // removed. An id in both lists would be removed twice.
        for (const std::int64_t id : listedProfileIds + alsoProfileIds) {
            co_await secrets->remove(QStringLiteral("age_secret_key/") + QString::number(id));
        }
    }
};

class ClearAppDataTest : public ::testing::Test {
protected:
    // The path lambda reads cache_ when it is called, not when the fixture is built, so a test can
    // point the cache elsewhere before the wipe. Both lambdas capture this, so the fixture must
    // outlive paths_ and prefs_.
    ClearAppDataTest()
        : paths_(
            fixedPath(home_.path()), nullptr, [this]() -> QCoro::Task<QString> { co_return std::as_const(cache_); })
        , secrets_(std::make_shared<MemorySecretStore>())
        , prefs_(
              [this]() -> QCoro::Task<std::shared_ptr<QSettings>> {
                  co_return co_await Preferences::openIniFile(file(AppPath::kPreferencesFileName));
              },
              secrets_)
    {
        // Sharing the store makes removals by the database visible through secrets_.
        database_.secrets = secrets_;
    }

    [[nodiscard]] QString file(const QString &relative) const { return home_.filePath(relative); }
    [[nodiscard]] QString file(const char *relative) const { return file(QString::fromLatin1(relative)); }

    // Returns void because ASSERT_TRUE needs a void function. A failed assertion leaves just this
    // helper, and the caller carries on.
    static void touchPath(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("x");
    }
    void touch(const QString &relative) { touchPath(file(relative)); }

    // Every kind of file the application writes into its home, its cache,
    // and every kind of credential-store entry it makes.
    void fillHome()
    {
        ASSERT_TRUE(runTask(prefs_.saveConfigMap(Json{{"patchClashConfig", {{"secret", "s"}}}})));
        runTask(prefs_.setVersion());
        for (const char *name :
            {"database.sqlite", "database.sqlite-wal", "database.sqlite-shm", "database.sqlite-journal",
                "profiles/1.yaml", "profiles/12.yaml", "profiles/providers/1/rules/r", "config.yaml", "scripts/2.js",
                "providers/rules/ads", "tmp/temp42", "core-answer-7.json", ".hidden", "TovrinVPN.lock"}) {
            touch(QString::fromLatin1(name));
        }
        touchPath(cache_ + QStringLiteral("/icons/ab12.png"));
        runTask(secrets_->write(QString::fromLatin1(Preferences::serviceSignInEntry), QStringLiteral("token")));
        // Keys 1 and 12 match profile files written above, while 30 is known only through
        // listedProfileIds. Clearing all three therefore needs both the folder's ids and the
        // database's own list.
        for (const char *entry : {"age_secret_key/1", "age_secret_key/12", "age_secret_key/30"}) {
            runTask(secrets_->write(QString::fromLatin1(entry), QStringLiteral("AGE-SECRET-KEY-1X")));
        }
        database_.listedProfileIds = {30};
    }

    // Declaration order matters: cache_ is built from cacheHome_, and paths_ and prefs_ use
    // members above them. Reverse destruction keeps the directories until their users are gone.
    test::TempHome home_;
    test::TempHome cacheHome_;
    QString cache_ = cacheHome_.filePath(QStringLiteral("cache"));
    AppPath paths_;
    std::shared_ptr<MemorySecretStore> secrets_;
    Preferences prefs_;
    FakeDatabase database_;
};

TEST_F(ClearAppDataTest, LeavesNothingButTheLockFileAndRemovesTheCacheAndEverySecret)
{
    fillHome();
    ASSERT_FALSE(secrets_->entries().isEmpty());
    QStringList seenAtClose;
    // The checks run inside close, the one moment that shows which steps came before it. Each fact
    // that holds adds a text, so a step done too late leaves a gap in the compared list.
    database_.onClose = [&] {
        // The store and the credentials are gone, and the database file is still there.
        if (QSettings(file(AppPath::kPreferencesFileName), QSettings::IniFormat).allKeys().isEmpty()) {
            seenAtClose << QStringLiteral("preferences cleared");
        }
        if (secrets_->entries().isEmpty()) {
            seenAtClose << QStringLiteral("secrets removed");
        }
        if (QFileInfo::exists(file("database.sqlite"))) {
            seenAtClose << QStringLiteral("database present");
        }
    };

    runTask(clearAppData(prefs_, database_, paths_));

    EXPECT_EQ(database_.closes, 1);
    EXPECT_EQ(seenAtClose, (QStringList{"preferences cleared", "secrets removed", "database present"}));
    // The ids of the profiles folder reach the database, which may be unreadable.
    EXPECT_EQ(QSet<std::int64_t>(database_.idsFromOutside.begin(), database_.idsFromOutside.end()),
        (QSet<std::int64_t>{1, 12}));
    // The Hidden and System flags matter: without them a leftover such as .hidden would not be
    // listed and the check would still pass.
    EXPECT_EQ(QDir(home_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList{QStringLiteral("TovrinVPN.lock")});
    EXPECT_FALSE(QFileInfo::exists(cache_));
    EXPECT_TRUE(secrets_->entries().isEmpty()) << secrets_->entries().keys().join(u',').toStdString();
    // The same Preferences object must keep working after its store was wiped; the version reads 0
    // although fillHome had called setVersion.
    EXPECT_TRUE(runTask(prefs_.isInit()));
    EXPECT_EQ(runTask(prefs_.getVersion()), 0);
}

TEST_F(ClearAppDataTest, AFailureToDeleteFailsTheCall)
{
    fillHome();
    // Nothing may delete a kernel file, not even the superuser.
    cache_ = QStringLiteral("/proc/self/status");
    EXPECT_THROW(runTask(clearAppData(prefs_, database_, paths_)), std::exception);
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("/proc/self/status")));
}

TEST_F(ClearAppDataTest, AFailedCloseIsLoggedAndTheWipeGoesOn)
{
    touch(QStringLiteral("database.sqlite"));
    database_.failClose = true;
    test::LogCapture log;
    runTask(clearAppData(prefs_, database_, paths_));
    // Comparing the whole list also proves that nothing else was logged during the wipe.
    EXPECT_EQ(log.entries(), QStringList{QStringLiteral("[APP] close database failed: database is already closed")});
    EXPECT_FALSE(QFileInfo::exists(file("database.sqlite")));
}

TEST_F(ClearAppDataTest, NothingToDeleteStillCompletesWithAnEmptyStore)
{
    // Stores a value first, so that reading 0 afterwards shows a real reset and not a store that
    // was empty from the start.
    runTask(prefs_.setUpgradeVersion());
    runTask(clearAppData(prefs_, database_, paths_));
    EXPECT_EQ(runTask(prefs_.getUpgradeVersion()), 0);
    EXPECT_TRUE(QSettings(file(AppPath::kPreferencesFileName), QSettings::IniFormat).allKeys().isEmpty());
}

TEST_F(ClearAppDataTest, AFailedPreferencesWipeStopsBeforeTheDatabase)
{
    fillHome();
    // With the store refusing, the wipe fails while it handles secrets. Zero closes and the
    // surviving files show that nothing after that step ran.
    secrets_->setRefusing(true);
    EXPECT_THROW(runTask(clearAppData(prefs_, database_, paths_)), SecretStoreError);
    EXPECT_EQ(database_.closes, 0);
    EXPECT_TRUE(QFileInfo::exists(file("database.sqlite")));
    EXPECT_TRUE(QFileInfo::exists(file("profiles/1.yaml")));
}

} // namespace
} // namespace tovrin
