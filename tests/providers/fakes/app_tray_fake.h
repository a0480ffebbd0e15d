#pragma once

#include "providers/seams/app_tray.h"

#include <QList>
#include <QStringList>

#include <stdexcept>

namespace tovrin::test {

/// @brief Records the tray updates it was given and its shutdowns; the
/// shutdown fails when `shutdownFails`.
class FakeAppTray : public AppTray {
public:
    struct Update {
        Traffic traffic;
        TrayState state;
    };
    QList<Update> updates;
    int shutdowns = 0;
    bool shutdownFails = false;
    QStringList *journal = nullptr;

    QCoro::Task<void> update(ProviderContainer *, Traffic traffic, TrayState state) override
    {
        updates.append(Update{traffic, state});
        co_return;
    }
    QCoro::Task<void> shutdown() override
    {
        ++shutdowns;
        if (journal != nullptr) {
            journal->append(QStringLiteral("tray.shutdown"));
        }
        if (shutdownFails) {
            throw std::runtime_error("status item gone");
        }
        co_return;
    }
};

} // namespace tovrin::test
