#pragma once

#include "state/provider_container.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tovrin {

/// @brief Follows the language setting while the application runs, and
/// reports the locale the catalogue actually loaded as the loaded locale of
/// the state.
///
/// A changed setting loads its catalogue at once (none: the system's
/// language, as at start); every text bound to the catalogue, the tray menu
/// and later notices then read in it, with no restart. The report comes
/// after the next frame, and only when no other locale was loaded in
/// between, so a burst of language changes is reported once, with the last.
/// UI thread only.
class LocaleManager : public QObject {
public:
    /// The container must outlive the manager.
    explicit LocaleManager(ProviderContainer &container, QObject *parent = nullptr);
    ~LocaleManager() override;
    LocaleManager(const LocaleManager &) = delete;
    LocaleManager &operator=(const LocaleManager &) = delete;

private:
    void seen(const QString &localeName);

    ProviderContainer &container_;
    ProviderSubscription settingWatch_;
    /// The last locale seen; shared with the callbacks waiting for a frame,
    /// which do nothing once the manager has gone.
    std::shared_ptr<std::optional<QString>> last_ = std::make_shared<std::optional<QString>>();
};

} // namespace tovrin
