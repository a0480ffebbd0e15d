#pragma once

#include "models/group.h"

#include <QList>
#include <QString>

#include <cstddef>

namespace tovrin {

/// @brief The proxy groups the current outbound mode shows, with every
/// selection cleared, so that a change of selection alone leaves it equal.
struct GroupsState {
    QList<Group> value;

    /// The groups with each group's and each member's `now` set to "".
    [[nodiscard]] static GroupsState of(QList<Group> groups);

    bool operator==(const GroupsState &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
};

} // namespace tovrin

template <> struct std::hash<tovrin::GroupsState> {
    size_t operator()(const tovrin::GroupsState &state) const noexcept { return state.hash(); }
};
