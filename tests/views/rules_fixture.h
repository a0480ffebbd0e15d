#pragma once

// The rules page's bench: a real profile database in a temporary home, a
// container reading it, the in-app notices and the log.

#include "base/indexing.h"
#include "common/dialogs/dialog.h"
#include "common/settings/memory_secret_store.h"
#include "database/database.h"
#include "database/optimistic_writes.h"
#include "database/rule_lists.h"
#include "l10n/app_localizations.h"
#include "state/provider_container.h"
#include "support/fixed_path.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace tovrin::test {

class RulesDatabaseFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppLocalizations::load(Locale{QStringLiteral("en"), std::nullopt, std::nullopt});
        openDatabase();
    }

    void TearDown() override
    {
        container.reset();
        closeDatabase();
    }

    void openDatabase()
    {
        db = std::make_unique<Database>(fixedPath(home.filePath(QStringLiteral("database.sqlite"))), secrets);
        container = std::make_unique<ProviderContainer>(
            std::vector<BuildOverride>{profileDatabaseProvider.overrideWithBuild(db.get())});
    }

    void closeDatabase()
    {
        if (db) {
            runTask(liveListWritesDone());
            runTask(db->close());
            db.reset();
        }
    }

    /// Lets every queued write and read-back reach the lists.
    void drain()
    {
        for (int i = 0; i < 3; ++i) {
            (void)runTask(db->select(QStringLiteral("SELECT 1"), {}));
            QCoreApplication::processEvents();
        }
    }

    void exec(const QString &sql) { (void)runTask(db->execute(sql, {}, {})); }

    /// What a fresh read of the file gives, in stored order.
    QList<Rule> storedRules() { return runTask(db->rulesDao().queryGlobalRules().get()); }

    /// Rows put behind the list's back, first to last.
    void seed(const QStringList &lines)
    {
        const QList<QString> keys = indexing.generateNKeysBetween(std::nullopt, int(lines.size()));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            Rule rule = Rule::parse(lines[i], 100 + i);
            rule.order = keys[i];
            (void)runTask(db->rulesDao().putRule(*db, rule));
        }
        drain();
    }

    TempHome home;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::unique_ptr<Database> db;
    std::unique_ptr<ProviderContainer> container;
    LogCapture log;
};

} // namespace tovrin::test
