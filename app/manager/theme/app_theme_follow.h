#pragma once

#include "state/provider_container.h"

#include <QObject>

#include <vector>

namespace tovrin {

/// @brief Keeps the kit's theme (the QML singleton Theme) on the
/// application theme of the effective brightness, for as long as it lives:
/// the theme mode picks light or dark, "system" follows the platform.
class AppThemeFollow : public QObject {
public:
    explicit AppThemeFollow(ProviderContainer &container, QObject *parent = nullptr);

private:
    void apply();

    ProviderContainer *container_;
    std::vector<ProviderSubscription> subscriptions_;
};

} // namespace tovrin
