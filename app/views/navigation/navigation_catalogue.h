#pragma once

#include "enum/enum.h"
#include "models/navigation_item.h"
#include "providers/seams/navigation.h"
#include "state/provider.h"

#include <QList>
#include <QObject>

#include <array>
#include <memory>

namespace tovrin {

/// @brief The application's four main destinations (home, servers, store,
/// account), each with its glyph, its label and the builder of its page.
///
/// Every page is a service screen, made from that module by type name in the
/// engine of the parent it is built under, so this library needs no link to
/// the service screens (which open settings pages of this one).
class NavigationCatalogue final : public Navigation {
public:
    /// The one catalogue of the process, made on first use.
    [[nodiscard]] static const std::shared_ptr<const NavigationCatalogue> &instance();

    /// A new list of the four destinations, in the order home, servers,
    /// store, account; each shown in both layouts, none with a path. The
    /// builders are the same objects on every call, so two lists compare
    /// equal and the navigation state never rebuilds for an unchanged
    /// catalogue.
    [[nodiscard]] QList<NavigationItem> getItems() const override;

    /// The page built for a destination while it is alive, or null: a
    /// destination's page keeps one identity wherever it was last placed.
    [[nodiscard]] QObject *pageOf(PageLabel label) const override;

    NavigationCatalogue(const NavigationCatalogue &) = delete;
    NavigationCatalogue &operator=(const NavigationCatalogue &) = delete;
    ~NavigationCatalogue() override;

    /// One destination with its kept page (its builders' shared state).
    struct Destination;

private:
    NavigationCatalogue();

    std::array<std::shared_ptr<Destination>, 4> destinations_;
};

/// The global `navigation`.
[[nodiscard]] inline const std::shared_ptr<const NavigationCatalogue> &navigation()
{
    return NavigationCatalogue::instance();
}

/// The override that hands the catalogue to the state layer; the start-up
/// makes the run's container with it.
[[nodiscard]] BuildOverride navigationCatalogueOverride();

} // namespace tovrin
