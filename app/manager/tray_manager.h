#pragma once

#include "plugins/tray/tray.h"
#include "state/provider_container.h"

#include <QObject>

#include <memory>
#include <vector>

namespace tovrin {

/// @brief Decides when the tray is rebuilt and answers clicks on its icon.
///
/// A changed tray state, a change from one language to another or changed
/// delays ask for a rebuild; rebuilds never overlap, and any number of
/// requests during one cause exactly one more. The title follows the
/// traffic on its own, without a rebuild. Nothing is delivered at once: the
/// start-up builds the tray first.
class TrayManager : public QObject {
public:
    TrayManager(ProviderContainer &container, Tray &tray, QObject *parent = nullptr);
    ~TrayManager() override;

    void requestUpdate();
    [[nodiscard]] bool draining() const { return draining_; }
    [[nodiscard]] bool pending() const { return pending_; }

private:
    QCoro::Task<> drainUpdates();
    void onTrayEvent(TrayEvent event);
    void onLocaleLoaded(const QString &localeName);

    ProviderContainer *container_;
    Tray *tray_;
    std::vector<ProviderSubscription> subscriptions_;
    QString locale_;
    bool draining_ = false;
    bool pending_ = false;
    std::shared_ptr<TrayManager *> alive_ = std::make_shared<TrayManager *>(this);
};

/// Installs the application's tray for the rest of the process (the channel
/// client and the tray behind `appTrayProvider`) the first time; the tray.
/// The start builds it once; its manager keeps it in step.
Tray *installTrayServices(BinaryMessenger &messenger);

} // namespace tovrin
