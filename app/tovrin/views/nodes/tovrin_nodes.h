#pragma once

// The node functions of the service screens: which groups they offer, the
// node in use, and how a node's name reads (display name, country, badge
// colour) and how its latency reads.

#include "models/group.h"
#include "state/provider_container.h"

#include <QColor>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace tovrin {

struct ColorScheme;

/// The groups the service screens offer: in global mode "GLOBAL" first (when
/// it exists), then every selector group other than "GLOBAL" that has
/// members, in order. Automatic and relay groups appear only as members.
extern const Provider<QList<Group>> tovrinGroupsProvider;

/// The node in use: the first offered group's selection followed through
/// nested groups' current members at most four times; none without a group
/// or a selection.
extern const Provider<std::optional<QString>> tovrinCurrentNodeProvider;

/// The name without its flag emoji, trimmed.
[[nodiscard]] QString displayNodeName(const QString &name);

/// The two-letter country of a node's name: the flag emoji's letters, else
/// the first alias of the country table the name carries; none otherwise.
[[nodiscard]] std::optional<QString> countryCodeOf(const QString &name);

/// The badge colour of a node: by the sum of its code's UTF-16 units mod 7
/// from the badge palette, or `primary` when the name has no country.
[[nodiscard]] QColor countryBadgeColor(const std::optional<QString> &name, QColor primary);

/// The colour of a delay in milliseconds: unknown, 0 or a timeout the
/// secondary text colour, below 300 green, below 800 amber, else the error
/// colour.
[[nodiscard]] QColor delayColor(const ColorScheme &scheme, std::optional<std::int64_t> delay);

/// The text of a delay: empty for unknown or 0, "Timeout" for a negative
/// one, else "<n> ms".
[[nodiscard]] QString delayText(std::optional<std::int64_t> delay);

} // namespace tovrin
