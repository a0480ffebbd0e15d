/*
 * Runs the settings migration against a real preference file, a real profile database and a
 * temporary home, then checks what is left on disk after a success, a failure and a retry. A test
 * plants raw values in preferences.ini, runs the migration, and reads the outcome back through a
 * second QSettings, SQL queries and folder listings, so it sees stored state and not only the
 * returned Config. FlakyStore stands between Migration and the application store, which lets a
 * test break the restore or the save that follows it. Planting belongs before the first run on the
 * fixture's own store; later plants go through migrateFresh().
 */
#include "common/migration/migration.h"
#include "common/settings/preferences.h"
#include "database/daos.h"

#include "database_fixture.h"
#include "support/fixed_path.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

namespace tovrin {
namespace data_migration_test {

using test::fixedPath;
using test::runTask;

/// The application's store, with a save or a restore that can be made to fail.
class FlakyStore final : public MigrationStore {
public:
    // Keeps only a reference, so the wrapped store has to outlive this one.
    explicit FlakyStore(AppMigrationStore &inner)
        : inner_(inner)
    {
    }

    // The two failures differ in kind: a failed save is reported by returning false, a failed
    // restore by throwing. Both flags are read at call time, so a test can flip them between two
    // runs of the same migration.
    bool failSave = false;
    bool failRestore = false;
    // Counts calls to restore() over the life of the fixture, the failing ones included, so after
    // two runs it tells whether the second one restored again.
    int restores = 0;

    QCoro::Task<std::optional<Json>> getConfigMap() override { return inner_.getConfigMap(); }
    QCoro::Task<std::int64_t> getVersion() override { return inner_.getVersion(); }
    QCoro::Task<void> setVersion() override { return inner_.setVersion(); }
    QCoro::Task<std::int64_t> getUpgradeVersion() override { return inner_.getUpgradeVersion(); }
    QCoro::Task<void> setUpgradeVersion() override { return inner_.setUpgradeVersion(); }
    QCoro::Task<std::optional<Json>> getClashConfigMap() override { return inner_.getClashConfigMap(); }
    QCoro::Task<void> clearClashConfig() override { return inner_.clearClashConfig(); }
    QCoro::Task<bool> isAvailable() override { return inner_.isAvailable(); }

    QCoro::Task<bool> saveConfig(Config config) override
    {
        // Returns before the inner store is touched, so the preference file keeps its old document
        // and version, as if the process had stopped between the restore and the save.
        if (failSave) {
            co_return false;
        }
        QCoro::Task<bool> saving = inner_.saveConfig(std::move(config));
        co_return co_await std::move(saving);
    }

    QCoro::Task<void> restore(MigrationData data) override
    {
        // Counted ahead of the failure check, so an attempt that throws is still seen.
        ++restores;
        if (failRestore) {
            // The text travels out through the awaiting coroutines and runTask() to failedRun(),
            // which is how a test can compare it with "disk full".
            throw std::runtime_error("disk full");
        }
        QCoro::Task<void> restoring = inner_.restore(std::move(data));
        co_await std::move(restoring);
    }

private:
    AppMigrationStore &inner_;
};

/// A home with the real preference store and profile database.
class DataMigrationTest : public test::DatabaseTest {
protected:
    // The base class has already built home_ and secrets_ here, but db_ stays null until SetUp().
    // The restore callback therefore captures this and calls db() only when a restore runs; taking
    // the database reference in the constructor would dereference a null pointer.
    DataMigrationTest()
        : preferences_(
            [this]() -> QCoro::Task<std::shared_ptr<QSettings>> {
                return Preferences::openIniFile(home_.filePath(QStringLiteral("preferences.ini")));
            },
            secrets_)
        , appStore_(preferences_,
              [this](MigrationData data) -> QCoro::Task<void> { return restoreMigrationData(db(), std::move(data)); })
        , store_(appStore_)
        , migration_(store_, fixedPath(home_.path()))
    {
    }

    /// Stores a value as the preference file holds it before the store opens.
    void plant(const QString &key, const QVariant &value)
    {
        // The local QSettings writes its changes out when it is destroyed at the end of the call,
        // so the value is in the file before a test goes on to run the migration.
        QSettings onDisk(home_.filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat);
        onDisk.setValue(key, value);
    }

    /// Runs a migration of its own over what is planted now: a fresh
    /// preference store, and no profile database to restore into.
    Config migrateFresh()
    {
        // A new Preferences is needed for each pass of a loop, because preferences_ is a single
        // object for the whole test and could still hold what an earlier pass read.
        Preferences fresh(
            [this]() -> QCoro::Task<std::shared_ptr<QSettings>> {
                return Preferences::openIniFile(home_.filePath(QStringLiteral("preferences.ini")));
            },
            secrets_);
        // The restore callback does nothing, so tests that come this way can check settings and
        // counters but not rows.
        AppMigrationStore store(fresh, [](MigrationData) -> QCoro::Task<void> { co_return; });
        Migration migration(store, fixedPath(home_.path()));
        // The migration, its store and the preferences are locals that refer to one another, so
        // the task has to finish here, before they are destroyed.
        return runTask(migration.run());
    }

    // Reads through its own QSettings and not through preferences_. A missing key gives an invalid
    // QVariant, whose toLongLong() is 0, so a version that was never written and a stored 0 look
    // the same to the tests.
    [[nodiscard]] QVariant stored(const QString &key) const
    {
        QSettings onDisk(home_.filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat);
        return onDisk.value(key);
    }

    /// The oldest release's settings and profile files in the home.
    void plantLegacyRelease()
    {
        QFile settings(QStringLiteral(TOVRIN_TEST_DATA "/fixtures/legacy/settings.json"));
        // A failed ASSERT in a helper returns from the helper only. The test would carry on with
        // nothing planted, and its later checks would fail as well.
        ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
        plant(QStringLiteral("config"), QString::fromUtf8(settings.readAll()));
        QDir().mkpath(home_.filePath(QStringLiteral("profiles")));
        for (const char *name : {"p1.yaml", "p2.yaml", "p3.yaml"}) {
            // QFile::copy() refuses to overwrite and returns false when the target exists, so this
            // helper can be used once per home.
            ASSERT_TRUE(QFile::copy(QStringLiteral(TOVRIN_TEST_DATA "/fixtures/legacy/profiles/") + name,
                home_.filePath(QStringLiteral("profiles/") + name)));
        }
    }

    Config run() { return runTask(migration_.run()); }

    /// The error text of a failed run.
    std::string failedRun()
    {
        // Only exceptions derived from std::exception are turned into text; others pass through to
        // the test framework. A run that succeeds gives "no error", so comparing with an expected
        // message also fails when nothing was thrown.
        try {
            (void)run();
        } catch (const std::exception &error) {
            return error.what();
        }
        return "no error";
    }

    [[nodiscard]] QString fileText(const QString &relative) const
    {
        // The marker keeps a file that cannot be opened apart from an empty one, which would give
        // an empty string.
        QFile file(home_.filePath(relative));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
    }

    /// Every file under the folder, relative to it, sorted.
    [[nodiscard]] QStringList filesUnder(const QString &relative) const
    {
        QStringList names;
        // An empty argument lists the whole home, including preferences.ini and the database
        // files. A folder that does not exist gives an empty list, and hidden files are left out
        // because the filter does not ask for them.
        QDirIterator it(home_.filePath(relative), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            names.append(QDir(home_.filePath(relative)).relativeFilePath(it.next()));
        }
        // The iterator promises no order, so two listings can be compared only after sorting.
        names.sort();
        return names;
    }

    /// The first column of every row, as integers.
    QList<std::int64_t> idsOf(const QString &sql)
    {
        const ResultSet rs = query(sql);
        QList<std::int64_t> ids;
        for (int row = 0; row < rs.rowCount(); ++row) {
            // std::get throws when the column is NULL or not an integer, which fails the test and
            // does not yield a made-up id.
            ids.append(std::get<std::int64_t>(rs.at(row, 0)));
        }
        return ids;
    }

    // A table name cannot be a bound parameter, so it is joined into the statement as text; pass
    // plain table names only.
    std::int64_t count(const QString &table) { return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table); }

    // The order of these four members matters. Each one is handed a reference to the one before
    // it, so they must be built from top to bottom and destroyed in reverse.
    Preferences preferences_;
    AppMigrationStore appStore_;
    FlakyStore store_;
    Migration migration_;
};

TEST_F(DataMigrationTest, FreshInstallationSavesTheDefaultsAndWritesNoRow)
{
    // Nothing is planted, so the run has neither a document nor a version to start from and must
    // end with the defaults.
    EXPECT_EQ(run(), Config{});
    EXPECT_EQ(stored(QStringLiteral("version")).toLongLong(), 1);
    EXPECT_EQ(stored(QStringLiteral("upgradeVersion")).toLongLong(), 2);
    EXPECT_FALSE(stored(QStringLiteral("config")).isNull());
    EXPECT_EQ(count(QStringLiteral("profiles")), 0);
    // The restore step is still reached once without old data; the row count above shows that it
    // had nothing to insert.
    EXPECT_EQ(store_.restores, 1);
}

TEST_F(DataMigrationTest, NewerDataVersionStopsTheStart)
{
    // One above the data version this build writes, which is 1. The run has to end with an error
    // and not read data of a layout it does not know.
    plant(QStringLiteral("version"), 2);
    EXPECT_EQ(failedRun(), "Local data version 2 is newer than 1.");
}

TEST_F(DataMigrationTest, UpgradeStepsRunFromTheStoredCounter)
{
    struct Case {
        int upgradeVersion;
        bool colorsReset;
    };
    // Counter 0 runs both upgrade steps, so the colours return to their defaults and the glass
    // mode changes. Counter 1 skips the colour step and runs only the later one, so the planted
    // colours stay. Both end at counter 2.
    for (const Case &c : {Case{0, true}, Case{1, false}}) {
        SCOPED_TRACE(c.upgradeVersion);
        Config present;
        // Each planted value has to differ from what the steps produce, or a skipped step could
        // not be told from one that ran. The colour is 0xFF0000FF, which is not the default.
        present.themeProps.primaryColor = 4278190335;
        present.themeProps.primaryColors = {4278190335};
        present.themeProps.colorStyle = ColorStyle::tinted;
        present.themeProps.liquidGlass = LiquidGlassMode::standard;
        plant(QStringLiteral("config"), toJsonText(present.toJson()));
        plant(QStringLiteral("version"), 1);
        plant(QStringLiteral("upgradeVersion"), c.upgradeVersion);
        const Config result = migrateFresh();

        EXPECT_EQ(result.themeProps.liquidGlass, LiquidGlassMode::ultra);
        const ThemeProps defaults;
        // Compares two booleans: the colour must equal the default when the case expects a reset,
        // and must differ from it when it does not.
        EXPECT_EQ(result.themeProps.primaryColor == defaults.primaryColor, c.colorsReset);
        EXPECT_EQ(result.themeProps.primaryColors == defaults.primaryColors, c.colorsReset);
        EXPECT_EQ(result.themeProps.colorStyle == ColorStyle::vivid, c.colorsReset);
        EXPECT_EQ(stored(QStringLiteral("upgradeVersion")).toLongLong(), 2);
        // The stored document must parse back to the config that run() returned, so the next start
        // sees the upgraded values.
        EXPECT_EQ(Config::fromJson(parseJson(stored(QStringLiteral("config")).toString().toUtf8())), result);
    }
}

TEST_F(DataMigrationTest, LegacyPatchJoinsAPresentDocumentUnlessItHasOne)
{
    const Json legacyPatch{{"mixed-port", 1234}};
    struct Case {
        Json document;
        int expectedPort;
    };
    // An empty document takes the port 1234 from the separate legacy patch. A document that
    // already has its own patchClashConfig keeps 4321, and the legacy patch is not merged over it.
    const Case cases[] = {
        {Json::object(), 1234},
        {Json{{"patchClashConfig", {{"mixed-port", 4321}}}}, 4321},
    };
    for (const Case &c : cases) {
        plant(QStringLiteral("config"), toJsonText(c.document));
        plant(QStringLiteral("clash_config"), toJsonText(legacyPatch));
        // Set again in every pass, because the pass before left the version at 1 and the legacy
        // patch is planted to be picked up from version 0.
        plant(QStringLiteral("version"), 0);
        const Config result = migrateFresh();

        EXPECT_EQ(result.patchClashConfig.mixedPort, c.expectedPort);
        // The old key is removed in both cases, even when its value was not used.
        EXPECT_FALSE(stored(QStringLiteral("clash_config")).isValid());
        EXPECT_EQ(stored(QStringLiteral("version")).toLongLong(), 1);
    }
}

TEST_F(DataMigrationTest, OldestReleaseBecomesRowsAndFilesUnderNewIds)
{
    plantLegacyRelease();
    plant(QStringLiteral("clash_config"), toJsonText(Json{{"mixed-port", 7777}}));

    // The fixture's own migration is used here, not migrateFresh(), since the rows have to reach
    // the profile database.
    const Config config = run();

    // Profiles: the escaping id is skipped; file and url types; the extend types.
    const ResultSet profiles
        = query(QStringLiteral("SELECT id, label, type, extend_type, script_id FROM profiles ORDER BY label"));
    // Asserted and not merely expected, because the fixed row numbers below would otherwise read
    // past the result. The order by label decides which row is which profile.
    ASSERT_EQ(profiles.rowCount(), 3);
    const ResultSet scripts = query(QStringLiteral("SELECT id, label FROM scripts"));
    ASSERT_EQ(scripts.rowCount(), 1);
    const auto scriptId = std::get<std::int64_t>(scripts.at(0, 0));
    // "Local", "Lost script", "Subscription".
    const auto localId = std::get<std::int64_t>(profiles.at(0, 0));
    const auto subscriptionId = std::get<std::int64_t>(profiles.at(2, 0));
    EXPECT_EQ(std::get<QString>(profiles.at(0, 2)), QStringLiteral("file"));
    EXPECT_EQ(std::get<QString>(profiles.at(0, 3)), QStringLiteral("script"));
    EXPECT_EQ(std::get<std::int64_t>(profiles.at(0, 4)), scriptId);
    EXPECT_EQ(std::get<QString>(profiles.at(1, 3)), QStringLiteral("script"));
    // A profile whose script cannot be found keeps the script type, but its script_id is NULL and
    // does not point at a row that is not there.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(profiles.at(1, 4)));
    EXPECT_EQ(std::get<QString>(profiles.at(2, 2)), QStringLiteral("url"));
    EXPECT_EQ(std::get<QString>(profiles.at(2, 3)), QStringLiteral("standard"));
    // The current profile follows its row to the new id; the old id would select nothing.
    EXPECT_EQ(config.currentProfileId, localId);

    // Rules: two global, one added to the subscription; two disabled pairs.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM rules WHERE profile_id IS NULL")), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM rules WHERE profile_id = ?"), {subscriptionId}), 1);
    // The join counts only pairs whose rule exists, so a disabled entry left with an old rule id
    // would lower the result.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM disabled_rules d JOIN rules r ON r.id = d.rule_id "
                                    "WHERE d.profile_id = ?"),
                  {subscriptionId}),
        2);

    // Files under the new ids; the old ones stay.
    EXPECT_EQ(fileText(QStringLiteral("scripts/%1.js").arg(scriptId)),
        QStringLiteral("function main(config) { return config; }"));
    EXPECT_EQ(fileText(QStringLiteral("profiles/%1.yaml").arg(localId)), QStringLiteral("mixed-port: 7890\n"));
    // Only the first 12 characters, exactly the length of "proxies: []" and its line break, are
    // compared; the rest of the file is not checked.
    EXPECT_EQ(
        fileText(QStringLiteral("profiles/%1.yaml").arg(subscriptionId)).left(12), QStringLiteral("proxies: []\n"));
    // Three planted files plus three copies under new ids.
    EXPECT_EQ(filesUnder(QStringLiteral("profiles")).size(), 6);
    // The skipped profile has the id "../outside", so a path built from it under profiles/ would
    // land here, directly in the home.
    EXPECT_FALSE(QFile::exists(home_.filePath(QStringLiteral("outside.yaml"))));

    // Settings: the legacy patch, access control, and the counters; the id map is gone.
    EXPECT_EQ(config.patchClashConfig.mixedPort, 7777);
    EXPECT_TRUE(config.vpnProps.accessControlProps.enable);
    EXPECT_FALSE(stored(QStringLiteral("clash_config")).isValid());
    EXPECT_EQ(stored(QStringLiteral("version")).toLongLong(), 1);
    EXPECT_FALSE(QFile::exists(home_.filePath(QString::fromLatin1(MigrationIdMap::fileName))));

    // A second start reads the saved document and writes nothing more.
    EXPECT_EQ(run(), config);
    EXPECT_EQ(count(QStringLiteral("profiles")), 3);
    EXPECT_EQ(store_.restores, 1);
}

TEST_F(DataMigrationTest, RetryAfterAFailedSaveReusesIdsAndKeepsEdits)
{
    plantLegacyRelease();
    store_.failSave = true;
    // The save comes after the restore, so at this point the rows and copied files exist while the
    // stored version still says that nothing was migrated.
    EXPECT_EQ(failedRun(), "Failed to save migrated preferences");
    EXPECT_EQ(stored(QStringLiteral("version")).toLongLong(), 0);
    const QList<std::int64_t> first = idsOf(QStringLiteral("SELECT id FROM profiles ORDER BY id"));
    const QList<std::int64_t> firstRules = idsOf(QStringLiteral("SELECT id FROM rules ORDER BY id"));
    const QStringList firstFiles = filesUnder(QString());
    // The id map has to survive the failure. It is the record of which new id each old one
    // received, and the retry needs it to arrive at the same rows and file names.
    ASSERT_TRUE(QFile::exists(home_.filePath(QString::fromLatin1(MigrationIdMap::fileName))));
    // The user's changes between the two starts must survive the retry.
    ASSERT_EQ(first.size(), 3);
    // Which profile this is does not matter, since each of the three has both a row and a copied
    // file to edit.
    const std::int64_t edited = first.at(0);
    exec(QStringLiteral("UPDATE profiles SET label = 'Edited' WHERE id = ?"), {edited});
    QFile copied(home_.filePath(QStringLiteral("profiles/%1.yaml").arg(edited)));
    ASSERT_TRUE(copied.open(QIODevice::WriteOnly | QIODevice::Truncate));
    copied.write("edited: true\n");
    copied.close();

    store_.failSave = false;
    const Config config = run();

    EXPECT_EQ(idsOf(QStringLiteral("SELECT id FROM profiles ORDER BY id")), first);
    EXPECT_EQ(idsOf(QStringLiteral("SELECT id FROM rules ORDER BY id")), firstRules);
    EXPECT_EQ(count(QStringLiteral("scripts")), 1);
    EXPECT_EQ(count(QStringLiteral("disabled_rules")), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM profiles WHERE label = 'Edited'")), 1);
    EXPECT_EQ(fileText(QStringLiteral("profiles/%1.yaml").arg(edited)), QStringLiteral("edited: true\n"));
    // The successful retry may remove the id map and nothing else. preferences.ini is dropped from
    // both lists, so the comparison covers the remaining files, and a copy made under a second set
    // of ids would show up as an extra name.
    QStringList expectedFiles = firstFiles;
    expectedFiles.removeAll(QString::fromLatin1(MigrationIdMap::fileName));
    expectedFiles.removeAll(QStringLiteral("preferences.ini"));
    QStringList afterFiles = filesUnder(QString());
    afterFiles.removeAll(QStringLiteral("preferences.ini"));
    EXPECT_EQ(afterFiles, expectedFiles);
    // The counter covers both starts, so 1 means the retry went on to the save without restoring
    // again; a second restore could have replaced the edited row.
    EXPECT_EQ(store_.restores, 1);
    EXPECT_EQ(stored(QStringLiteral("version")).toLongLong(), 1);
    EXPECT_TRUE(config.currentProfileId.has_value());
}

TEST_F(DataMigrationTest, FailedRestoreLeavesTheOldDataAndARetrySucceedsOnce)
{
    plantLegacyRelease();
    plant(QStringLiteral("clash_config"), toJsonText(Json{{"mixed-port", 7777}}));
    // Taken as raw text, so the check after the failure notices even a rewrite that means the
    // same.
    const QString oldDocument = stored(QStringLiteral("config")).toString();
    store_.failRestore = true;
    EXPECT_EQ(failedRun(), "disk full");
    // Everything the next start needs is still in place: the old document, the separate patch and
    // a version that reads as 0. No profile row was kept either.
    EXPECT_EQ(stored(QStringLiteral("config")).toString(), oldDocument);
    EXPECT_TRUE(stored(QStringLiteral("clash_config")).isValid());
    EXPECT_EQ(stored(QStringLiteral("version")).toLongLong(), 0);
    EXPECT_EQ(count(QStringLiteral("profiles")), 0);
    const QStringList firstFiles = filesUnder(QString());

    store_.failRestore = false;
    (void)run();
    // Three and not six: the files copied by the first attempt and the rows of the second share
    // the same ids.
    EXPECT_EQ(count(QStringLiteral("profiles")), 3);
    EXPECT_EQ(count(QStringLiteral("rules")), 3);
    QStringList afterFiles = filesUnder(QString());
    afterFiles.append(QString::fromLatin1(MigrationIdMap::fileName));
    afterFiles.sort();
    // The filter keeps only paths with a slash, which means files inside folders. Files lying
    // directly in the home, such as preferences.ini and the database, are left out of the
    // comparison.
    EXPECT_EQ(afterFiles.filter(QStringLiteral("/")), firstFiles.filter(QStringLiteral("/")));
}

TEST_F(DataMigrationTest, UnwritableIdMapFailsBeforeAnythingIsWritten)
{
    plantLegacyRelease();
    // A folder in the id map's place cannot be replaced by a file.
    QDir().mkpath(home_.filePath(QString::fromLatin1(MigrationIdMap::fileName) + QStringLiteral("/x")));
    // Any error will do here. What counts is the state checked below: no scripts folder, no copied
    // profile and no restore. The ids must be on disk before a file or row uses them, or a retry
    // would hand out different ones.
    EXPECT_NE(failedRun(), "no error");
    EXPECT_FALSE(QFile::exists(home_.filePath(QStringLiteral("scripts"))));
    EXPECT_EQ(filesUnder(QStringLiteral("profiles")).size(), 3);
    EXPECT_EQ(store_.restores, 0);
    EXPECT_EQ(stored(QStringLiteral("version")).toLongLong(), 0);
}

TEST_F(DataMigrationTest, IdMapFileIsOwnerOnly)
{
    const QString path = home_.filePath(QString::fromLatin1(MigrationIdMap::fileName));
    MigrationIdMap ids;
    const std::int64_t first = ids.give(QStringLiteral("a"));
    // Asking for a known key again returns the id it already has; this is what makes a repeated
    // conversion stable.
    EXPECT_EQ(ids.give(QStringLiteral("a")), first);
    ids.give(QStringLiteral("b"));
    ids.save(path);
    // Clears the read and write bits of the owner and the current user and requires the rest to be
    // empty, so a bit for the group, for others or for execution fails the test.
    EXPECT_EQ(QFile::permissions(path)
            & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser),
        QFileDevice::Permissions());
    const MigrationIdMap read = MigrationIdMap::load(path);
    EXPECT_EQ(read.oldIds, ids.oldIds);
    EXPECT_EQ(read.ids, ids.ids);
    // The restored flag was not set before saving, and loading must not turn it on.
    EXPECT_FALSE(read.restored);
}

TEST_F(DataMigrationTest, OldestDocumentUnderTheCurrentVersionIsConvertedAgainWhenUnreadable)
{
    plantLegacyRelease();
    // The version claims that no conversion is due, so only the failure to read the document can
    // lead to one.
    plant(QStringLiteral("version"), 1);
    // "profiles" of the oldest form is not a list of settings the strict reader knows.
    const Config config = run();
    EXPECT_EQ(count(QStringLiteral("profiles")), 3);
    EXPECT_TRUE(config.currentProfileId.has_value());
}

TEST_F(DataMigrationTest, ConversionRewritesTheDocumentAndCopiesFromSourceToTarget)
{
    plantLegacyRelease();
    QFile settings(QStringLiteral(TOVRIN_TEST_DATA "/fixtures/legacy/settings.json"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const Json old = parseJson(settings.readAll());
    const QString target = home_.filePath(QStringLiteral("target"));

    // Calls the conversion directly, with no store or database, so the returned data can be
    // inspected before anything is restored. Source and target differ here to show which folder is
    // read and which is written.
    const MigrationData data = migrateLegacyConfig(old, home_.path(), target);

    ASSERT_TRUE(data.configMap.has_value());
    const Json &map = *data.configMap;
    EXPECT_EQ(map.at("appSettingProps").at("restoreStrategy"), "override");
    EXPECT_EQ(map.at("appSettingProps").at("autoLaunch"), false);
    EXPECT_EQ(map.at("accessControl").at("enable"), true);
    // The access control settings appear in two places, under their old key and inside vpnProps,
    // and the two must agree.
    EXPECT_EQ(map.at("vpnProps").at("accessControlProps"), map.at("accessControl"));
    EXPECT_EQ(map.at("proxiesStyleProps"), old.at("proxiesStyle"));
    ASSERT_EQ(data.profiles.size(), 3);
    ASSERT_EQ(data.rules.size(), 3);
    // Global rules first, then the added rule of its profile.
    EXPECT_FALSE(data.rules.at(0).profileId.has_value());
    EXPECT_EQ(data.rules.at(2).profileId, data.profiles.at(0).id);
    EXPECT_TRUE(data.rules.at(1).noResolve);
    // Each pair is a profile id and a rule id. The first profile turns off the first global rule
    // and also rule 2, the one added to that profile.
    EXPECT_EQ(data.disabledRules,
        (QList<DisabledRule>{
            {data.profiles.at(0).id, data.rules.at(0).id}, {data.profiles.at(0).id, data.rules.at(2).id}}));
    EXPECT_EQ(map.at("currentProfileId"), data.profiles.at(1).id);
    // The fourth profile gives no entry in data.profiles, yet it stays in the document at index 3
    // with its old id.
    EXPECT_EQ(map.at("profiles").at(3).at("id"), "../outside");
    // Files land under the target; the source keeps its old ones.
    EXPECT_EQ(filesUnder(QStringLiteral("target/profiles")).size(), 3);
    EXPECT_EQ(filesUnder(QStringLiteral("profiles")).size(), 3);
    // The conversion itself leaves the id map behind. Its removal is seen only after a complete
    // run(), so the second call below can read it.
    EXPECT_TRUE(QFile::exists(target + QStringLiteral("/") + QString::fromLatin1(MigrationIdMap::fileName)));

    // The same map converted again gives the same ids.
    const MigrationData again = migrateLegacyConfig(old, home_.path(), target);
    EXPECT_EQ(again.profiles, data.profiles);
    EXPECT_EQ(again.rules, data.rules);
}

TEST(DataMigrationV0, RecognisesTheOldestDocument)
{
    EXPECT_FALSE(isV0(std::nullopt));
    EXPECT_FALSE(isV0(Json::object()));
    // The key alone does not mark the oldest form: a null value counts as absent, while an empty
    // object is enough.
    EXPECT_FALSE(isV0(Json{{"proxiesStyle", nullptr}}));
    EXPECT_TRUE(isV0(Json{{"proxiesStyle", Json::object()}}));
}

} // namespace data_migration_test
} // namespace tovrin
