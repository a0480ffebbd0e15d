#include "database_fixture.h"
#include "support/fixed_path.h"
#include "support/log_capture.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace tovrin::test {
namespace {

using SchemaTest = DatabaseTest;

// Renders a cell for comparison: NULL becomes "-", an integer its decimal digits, a string itself.
// A value of another alternative makes std::get throw, which fails the test instead of comparing
// something misleading.
QString text(const SqlValue &v)
{
    if (isNull(v)) {
        return QStringLiteral("-");
    }
    if (const auto *i = std::get_if<std::int64_t>(&v)) {
        return QString::number(*i);
    }
    return std::get<QString>(v);
}

TEST_F(SchemaTest, NewFileHasTheTablesAndIndexesInOrderAtVersion20WithForeignKeysOn)
{
    // SQLite makes the sqlite_autoindex_ entries itself for keys such as the text key of
    // icon_records, so they are left out. In a new file rowid follows creation order, which is
    // what the expected list relies on.
    const ResultSet rs = query(
        QStringLiteral("SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_autoindex_%' ORDER BY rowid"));
    QStringList entities;
    for (int r = 0; r < rs.rowCount(); ++r) {
        entities.append(text(rs.at(r, 0)) + QLatin1Char(' ') + text(rs.at(r, 1)));
    }
    EXPECT_EQ(entities,
        QStringList({"table profiles", "table scripts", "table rules", "table disabled_rules", "table proxy_groups",
            "table icon_records", "table icon_sets", "table clash_providers", "table custom_proxies",
            "table proxy_dialers", "index idx_rule_target", "index idx_rules_profile_order",
            "index idx_proxy_groups_profile_order", "index last_accessed_url"}));
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA user_version")), 20);
    // Foreign key enforcement is a setting of the connection and is not stored in the file, so
    // this checks the connection the fixture queries through.
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA foreign_keys")), 1);

    // The declared list must agree with what the file holds: 10 tables and 4 indexes make 14, with
    // the first and last names fixing its ends.
    QStringList names;
    for (const SchemaEntity &e : Database::allSchemaEntities()) {
        names.append(e.name());
    }
    EXPECT_EQ(names.size(), 14);
    EXPECT_EQ(names.first(), "profiles");
    EXPECT_EQ(names.last(), "last_accessed_url");
    EXPECT_EQ(Database::schemaVersion, 20);
}

TEST_F(SchemaTest, IndexesCoverTheirColumnsInOrder)
{
    const struct {
        const char *index;
        const char *columns;
    } cases[] = {
        {"idx_rule_target", "rule_target"},
        {"idx_rules_profile_order", "profile_id,order"},
        {"idx_proxy_groups_profile_order", "profile_id,order"},
        {"last_accessed_url", "last_accessed,url"},
    };
    for (const auto &c : cases) {
        // seqno is a column's place within the index, so the joined names show the order as well
        // as the membership: "profile_id,order" would fail as "order,profile_id".
        const ResultSet rs = query(
            QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"), {QString::fromLatin1(c.index)});
        QStringList columns;
        for (int r = 0; r < rs.rowCount(); ++r) {
            columns.append(text(rs.at(r, 0)));
        }
        EXPECT_EQ(columns.join(','), QLatin1String(c.columns)) << c.index;
        EXPECT_EQ(scalar(QStringLiteral("SELECT \"unique\" FROM pragma_index_list((SELECT tbl_name FROM "
                                        "sqlite_master WHERE name = ?)) WHERE name = ?"),
                      {QString::fromLatin1(c.index), QString::fromLatin1(c.index)}),
            0);
    }
}

// Compares a string per column, in declaration order. "no_resolve INTEGER 1 0 0" reads as NOT
// NULL, default 0, not in the key, while "-" in the fourth place means no default. The last number
// is the place in the primary key, so disabled_rules has 1 and 2 for its two-column key. Defaults
// are SQL text, hence the quotes kept in '{}'.
TEST_F(SchemaTest, EveryColumnHasItsTypeNullabilityDefaultAndKey)
{
    // table, then per column: name type notnull default pk
    const struct {
        const char *table;
        QStringList columns;
    } cases[] = {
        {"profiles",
            {"id INTEGER 1 - 1", "type TEXT 1 - 0", "label TEXT 1 - 0", "current_group_name TEXT 0 - 0",
                "url TEXT 1 - 0", "age_secret_key TEXT 0 - 0", "last_update_date INTEGER 0 - 0",
                "extend_type TEXT 1 - 0", "script_id INTEGER 0 - 0", "match_target TEXT 0 - 0",
                "auto_update_duration_millis INTEGER 1 - 0", "subscription_info TEXT 0 - 0",
                "auto_update INTEGER 1 - 0", "selected_map TEXT 1 - 0", "unfold_set TEXT 1 - 0", "order INTEGER 0 - 0",
                "overrides TEXT 0 - 0"}},
        {"scripts",
            {"id INTEGER 1 - 1", "label TEXT 1 - 0", "last_update_time INTEGER 1 - 0", "url TEXT 0 - 0",
                "order INTEGER 0 - 0"}},
        {"rules",
            {"id INTEGER 1 - 1", "profile_id INTEGER 0 - 0", "rule_action TEXT 1 - 0", "content TEXT 0 - 0",
                "rule_target TEXT 0 - 0", "rule_provider TEXT 0 - 0", "sub_rule TEXT 0 - 0", "no_resolve INTEGER 1 0 0",
                "src INTEGER 1 0 0", "order TEXT 0 - 0"}},
        {"disabled_rules", {"profile_id INTEGER 1 - 1", "rule_id INTEGER 1 - 2"}},
        {"proxy_groups",
            {"id INTEGER 1 - 1", "profile_id INTEGER 1 - 0", "name TEXT 1 - 0", "type TEXT 1 - 0", "proxies TEXT 0 - 0",
                "use TEXT 0 - 0", "definition TEXT 1 '{}' 0", "order TEXT 0 - 0"}},
        {"icon_records", {"url TEXT 1 - 1", "last_accessed INTEGER 1 - 0"}},
        {"icon_sets",
            {"id INTEGER 1 - 1", "name TEXT 1 - 0", "url TEXT 1 - 0", "icons TEXT 1 - 0",
                "last_update_time INTEGER 0 - 0", "order INTEGER 0 - 0"}},
        {"clash_providers",
            {"id INTEGER 1 - 1", "kind TEXT 1 - 0", "label TEXT 1 - 0", "url TEXT 1 - 0", "behavior TEXT 0 - 0",
                "format TEXT 0 - 0", "order INTEGER 0 - 0"}},
        {"custom_proxies",
            {"id INTEGER 1 - 1", "definition TEXT 1 - 0", "order TEXT 0 - 0", "empty_options TEXT 0 - 0"}},
        {"proxy_dialers", {"profile_id INTEGER 1 - 1", "proxy_id INTEGER 1 - 2", "target TEXT 1 - 0"}},
    };
    for (const auto &c : cases) {
        const ResultSet rs = query(
            QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) ORDER BY cid"),
            {QString::fromLatin1(c.table)});
        QStringList columns;
        for (int r = 0; r < rs.rowCount(); ++r) {
            QStringList fields;
            for (int i = 0; i < 5; ++i) {
                fields.append(text(rs.at(r, i)));
            }
            columns.append(fields.join(' '));
        }
        EXPECT_EQ(columns, c.columns) << c.table;
    }
}

// A row of profile_id, profiles, id, CASCADE becomes "profile_id>profiles.id CASCADE". Tables with
// an empty list must have no foreign key at all, so adding one means adding it here.
TEST_F(SchemaTest, EveryForeignKeyCascadesOnDelete)
{
    const struct {
        const char *table;
        QStringList keys;
    } cases[] = {
        {"profiles", {}},
        {"scripts", {}},
        {"rules", {"profile_id>profiles.id CASCADE"}},
        {"disabled_rules", {"profile_id>profiles.id CASCADE", "rule_id>rules.id CASCADE"}},
        {"proxy_groups", {"profile_id>profiles.id CASCADE"}},
        {"icon_records", {}},
        {"icon_sets", {}},
        {"clash_providers", {}},
        {"custom_proxies", {}},
        {"proxy_dialers", {"profile_id>profiles.id CASCADE", "proxy_id>custom_proxies.id CASCADE"}},
    };
    for (const auto &c : cases) {
        const ResultSet rs = query(QStringLiteral("SELECT \"from\", \"table\", \"to\", on_delete FROM "
                                                  "pragma_foreign_key_list(?) ORDER BY \"from\""),
            {QString::fromLatin1(c.table)});
        QStringList keys;
        for (int r = 0; r < rs.rowCount(); ++r) {
            keys.append(QStringLiteral("%1>%2.%3 %4")
                            .arg(text(rs.at(r, 0)), text(rs.at(r, 1)), text(rs.at(r, 2)), text(rs.at(r, 3))));
        }
        EXPECT_EQ(keys, c.keys) << c.table;
    }
}

// Gives the permission bits alone: a regular file's 0100600 masked with 0777 is 0600. A failed
// stat gives 0, which cannot equal the expected 0600, so a missing file fails the comparison.
mode_t modeOf(const QString &file)
{
    struct stat st { };
    if (::stat(QFile::encodeName(file).constData(), &st) != 0) {
        return 0;
    }
    return st.st_mode & 0777;
}

TEST_F(SchemaTest, TheFileAndItsJournalAreOwnerOnly)
{
    // The write comes first because SQLite keeps the -wal and -shm files beside a database in use
    // in WAL mode; they are looked at while the fixture's database is still open.
    insertProfile(1);
    EXPECT_EQ(modeOf(path()), 0600u);
    for (const char *suffix : {"-wal", "-shm"}) {
        const QString side = path() + QLatin1String(suffix);
        ASSERT_TRUE(QFileInfo::exists(side)) << suffix;
        EXPECT_EQ(modeOf(side), 0600u) << suffix;
    }
}

TEST(SchemaFileTest, AWiderExistingFileIsNarrowed)
{
    TempHome home;
    const QString file = home.filePath(QStringLiteral("database.sqlite"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // chmod sets the mode exactly, whatever the umask gave the new file, so the test does start
    // from one that group and others can read.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    // Constructing the Database opens nothing, so a statement has to run before the mode can
    // change; its result does not matter.
    Database db(fixedPath(file), std::make_shared<MemorySecretStore>());
    (void)runTask(db.select(QStringLiteral("SELECT 1"), {}));
    EXPECT_EQ(modeOf(file), 0600u);
    runTask(db.close());
}

TEST(SchemaFileTest, MakingTheDatabaseTouchesNoFile)
{
    TempHome home;
    const QString file = home.filePath(QStringLiteral("database.sqlite"));
    {
        Database db(fixedPath(file), std::make_shared<MemorySecretStore>());
        // Runs the event loop for a moment so that work queued by the constructor would have its
        // chance to create the file before the check.
        spinFor(std::chrono::milliseconds(20));
        EXPECT_FALSE(QFileInfo::exists(file));
        runTask(db.close());
    }
    // Closing a Database that ran no statement must not create the file either.
    EXPECT_FALSE(QFileInfo::exists(file));
}

// SQLite creates a missing file but not a missing directory, so the first select throws. Once the
// directory exists, the same Database object must succeed: the failure is not remembered. Reading
// version 20 shows that the retry also set up the schema, not just an empty file.
TEST(SchemaFileTest, AFailedOpenFailsThatStatementAndTheNextOneRetries)
{
    TempHome home;
    const QString dir = home.filePath(QStringLiteral("later"));
    const QString file = dir + QStringLiteral("/database.sqlite");
    Database db(fixedPath(file), std::make_shared<MemorySecretStore>());
    EXPECT_THROW((void)runTask(db.select(QStringLiteral("SELECT 1"), {})), std::exception);
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_EQ(std::get<std::int64_t>(runTask(db.select(QStringLiteral("PRAGMA user_version"), {})).at(0, 0)), 20);
    runTask(db.close());
}

// Compares the generated SQL literally. The names of tables and columns being defined are quoted,
// which "order" needs as an SQL keyword, and a key of two columns is written as a clause after the
// columns.
TEST_F(SchemaTest, CreateStatementsComeFromTheColumnLists)
{
    EXPECT_EQ(createTableSql(proxyDialersTable),
        "CREATE TABLE IF NOT EXISTS \"proxy_dialers\" (\"profile_id\" INTEGER NOT NULL REFERENCES profiles (id) ON "
        "DELETE CASCADE, \"proxy_id\" INTEGER NOT NULL REFERENCES custom_proxies (id) ON DELETE CASCADE, "
        "\"target\" TEXT NOT NULL, PRIMARY KEY (\"profile_id\", \"proxy_id\"))");
    EXPECT_EQ(createIndexSql(Database::idxRulesProfileOrder()),
        "CREATE INDEX IF NOT EXISTS \"idx_rules_profile_order\" ON \"rules\" (\"profile_id\", \"order\")");
}

// The ids wiped are those in the profiles table together with those passed in: 3 is in both, 4
// only in the table, 9 only in the argument. The entry without the age_secret_key/ prefix must
// survive.
TEST_F(SchemaTest, AWipeRemovesTheAgeKeysOfListedAndOfOutsideProfiles)
{
    insertProfile(3);
    insertProfile(4);
    for (const char *entry : {"age_secret_key/3", "age_secret_key/4", "age_secret_key/9", "unrelated"}) {
        runTask(secrets_->write(QString::fromLatin1(entry), QStringLiteral("AGE-SECRET-KEY-1X")));
    }
    runTask(db().removeProfileSecrets({9, 3}));
    EXPECT_EQ(secrets_->entries().keys(), QStringList{QStringLiteral("unrelated")});

    runTask(secrets_->write(QStringLiteral("age_secret_key/4"), QStringLiteral("AGE-SECRET-KEY-1X")));
    // With an empty argument the ids can come only from the table, whose rows the first wipe left
    // in place. A store that refuses must surface as an error, so the caller does not take the
    // keys for removed.
    secrets_->setRefusing(true);
    EXPECT_THROW(runTask(db().removeProfileSecrets({})), SecretStoreError);
}

// 4096 bytes of 'z' are no SQLite database, so the ids in the table cannot be read. The wipe must
// still finish without throwing, remove the key of the id passed in and log the failed read once.
TEST(SchemaFileTest, AWipeOfADamagedFileRemovesTheAgeKeysKnownFromOutside)
{
    TempHome home;
    const QString file = home.filePath(QStringLiteral("database.sqlite"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'z'));
    }
    auto secrets = std::make_shared<MemorySecretStore>();
    runTask(secrets->write(QStringLiteral("age_secret_key/5"), QStringLiteral("AGE-SECRET-KEY-1X")));
    Database db(fixedPath(file), secrets);
    LogCapture log;
    runTask(db.removeProfileSecrets({5}));
    EXPECT_TRUE(secrets->entries().isEmpty());
    // Fatal on purpose, because the next check indexes the first line.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].contains(QStringLiteral("read profile ids failed"))) << log.lines()[0].toStdString();
    runTask(db.close());
}

} // namespace
} // namespace tovrin::test
