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

#include <gtest/gtest.h>

#include <functional>

namespace tovrin {
namespace {

using test::fixedPath;
using test::runTask;

/// A database that records when it was closed and what the disk looked
/// like at that moment.
class FakeDatabase final : public ClosableDatabase {
public:
    std::function<void()> onClose;
    bool failClose = false;
    int closes = 0;

    QCoro::Task<void> close() override
    {
        ++closes;
        if (onClose) {
            onClose();
        }
        if (failClose) {
            throw std::runtime_error("database is already closed");
        }
        co_return;
    }
};

class ClearAppDataTest : public ::testing::Test {
protected:
    ClearAppDataTest()
        : paths_(fixedPath(home_.path()), nullptr)
        , secrets_(std::make_shared<MemorySecretStore>())
        , prefs_(
              [this]() -> QCoro::Task<std::shared_ptr<QSettings>> {
                  co_return co_await Preferences::openIniFile(file(AppPath::kPreferencesFileName));
              },
              secrets_)
    {
    }

    [[nodiscard]] QString file(const QString &relative) const { return home_.filePath(relative); }
    [[nodiscard]] QString file(const char *relative) const { return file(QString::fromLatin1(relative)); }

    void touch(const QString &relative)
    {
        const QString path = file(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("x");
    }

    void fillHome()
    {
        ASSERT_TRUE(runTask(prefs_.saveConfigMap(Json{{"patchClashConfig", {{"secret", "s"}}}})));
        runTask(prefs_.setVersion());
        for (const char *name :
            {"database.sqlite", "database.sqlite-wal", "profiles/1.yaml", "profiles/providers/1/rules/r", "config.yaml",
                "scripts/2.js", "TovrinVPN.lock", "providers/rules/ads"}) {
            touch(QString::fromLatin1(name));
        }
    }

    test::TempHome home_;
    AppPath paths_;
    std::shared_ptr<MemorySecretStore> secrets_;
    Preferences prefs_;
    FakeDatabase database_;
};

TEST_F(ClearAppDataTest, WipesInOrderAndKeepsWhatIsNotStoredState)
{
    fillHome();
    QStringList seenAtClose;
    database_.onClose = [&] {
        // The store is already empty, and the database file is still there.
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
    EXPECT_FALSE(QFileInfo::exists(file("database.sqlite")));
    EXPECT_FALSE(QFileInfo::exists(file("database.sqlite-wal")));
    EXPECT_FALSE(QFileInfo::exists(file("profiles")));
    for (const char *kept : {"config.yaml", "scripts/2.js", "TovrinVPN.lock", "providers/rules/ads"}) {
        EXPECT_TRUE(QFileInfo::exists(file(kept))) << kept;
    }
    EXPECT_TRUE(runTask(prefs_.isInit()));
    EXPECT_EQ(runTask(prefs_.getVersion()), 0);
}

TEST_F(ClearAppDataTest, AFailedCloseIsLoggedAndTheWipeGoesOn)
{
    touch(QStringLiteral("database.sqlite"));
    database_.failClose = true;
    test::LogCapture log;
    runTask(clearAppData(prefs_, database_, paths_));
    EXPECT_EQ(log.entries(), QStringList{QStringLiteral("[APP] close database failed: database is already closed")});
    EXPECT_FALSE(QFileInfo::exists(file("database.sqlite")));
}

TEST_F(ClearAppDataTest, NothingToDeleteStillCompletesWithAnEmptyStore)
{
    runTask(prefs_.setUpgradeVersion());
    runTask(clearAppData(prefs_, database_, paths_));
    EXPECT_EQ(runTask(prefs_.getUpgradeVersion()), 0);
    EXPECT_TRUE(QSettings(file(AppPath::kPreferencesFileName), QSettings::IniFormat).allKeys().isEmpty());
}

TEST_F(ClearAppDataTest, AFailedPreferencesWipeStopsBeforeTheDatabase)
{
    fillHome();
    secrets_->setRefusing(true);
    EXPECT_THROW(runTask(clearAppData(prefs_, database_, paths_)), SecretStoreError);
    EXPECT_EQ(database_.closes, 0);
    EXPECT_TRUE(QFileInfo::exists(file("database.sqlite")));
    EXPECT_TRUE(QFileInfo::exists(file("profiles/1.yaml")));
}

} // namespace
} // namespace tovrin
