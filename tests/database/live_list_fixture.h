#pragma once

#include "common/dialogs/dialog.h"
#include "common/dialogs/dialog_host.h"
#include "database/optimistic_writes.h"
#include "l10n/app_localizations.h"
#include "state/provider_container.h"
#include "support/log_capture.h"
#include "support/notice_host.h"

#include "database_fixture.h"

#include <QCoreApplication>

#include <memory>

namespace tovrin::test {

/// A real database in a temporary home, a container reading it, a notice
/// host and the log.
class LiveListTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        AppLocalizations::load(Locale{"en", std::nullopt, std::nullopt});
        host_ = std::make_shared<NoticeHost>();
        dialogs.setHost(host_);
        container_ = std::make_unique<ProviderContainer>(
            std::vector<BuildOverride>{profileDatabaseProvider.overrideWithBuild(db_.get())});
    }

    void TearDown() override
    {
        container_.reset();
        dialogs.setHost(nullptr);
        DatabaseTest::TearDown();
    }

    /// Lets every queued result reach the lists.
    void drain()
    {
        settle();
        QCoreApplication::processEvents();
        settle();
        QCoreApplication::processEvents();
    }

    /// Makes every insert and update of the table fail where the condition
    /// (over the new row) holds, and every delete when `deletes` is set.
    void failWrites(const QString &table, const QString &condition = QStringLiteral("1"), bool deletes = true)
    {
        for (const char *kind : {"INSERT", "UPDATE"}) {
            exec(QStringLiteral("CREATE TEMP TRIGGER fail_%1_%2 BEFORE %2 ON %1 WHEN %3 BEGIN "
                                "SELECT RAISE(ABORT, 'refused'); END")
                     .arg(table, QLatin1String(kind), condition));
        }
        if (deletes) {
            exec(QStringLiteral("CREATE TEMP TRIGGER fail_%1_DELETE BEFORE DELETE ON %1 BEGIN "
                                "SELECT RAISE(ABORT, 'refused'); END")
                     .arg(table));
        }
    }

    /// The log lines that contain the text.
    int logged(const QString &text)
    {
        int count = 0;
        for (const QString &line : log_.lines()) {
            count += line.contains(text) ? 1 : 0;
        }
        return count;
    }

    std::shared_ptr<NoticeHost> host_;
    std::unique_ptr<ProviderContainer> container_;
    LogCapture log_;
};

} // namespace tovrin::test
