#pragma once

#include "models/navigation_item.h"
#include "state/provider_container.h"

#include <QList>

#include <memory>

/// @brief The application's navigation destinations, as the screens define
/// them. The screens sit above the state layer; they install their
/// implementation with a build override.

namespace tovrin {

class Navigation {
public:
    virtual ~Navigation() = default;
    /// Every destination in order, each with the layouts that show it.
    [[nodiscard]] virtual QList<NavigationItem> getItems() const = 0;
    /// The page built for a destination while it is alive (the element
    /// registered under its label), or null.
    [[nodiscard]] virtual QObject *pageOf(PageLabel) const { return nullptr; }
};

/// Used until the screens install theirs: no destinations.
class NoNavigation final : public Navigation {
public:
    QList<NavigationItem> getItems() const override { return {}; }
};

extern const Provider<std::shared_ptr<const Navigation>> navigationProvider;

} // namespace tovrin
