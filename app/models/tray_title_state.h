#pragma once

#include "models/traffic.h"

#include <QString>

#include <cstddef>

namespace tovrin {

/// @brief What the tray title shows: the newest traffic sample, when shown.
struct TrayTitleState {
    Traffic traffic;
    bool showTrayTitle = false;

    bool operator==(const TrayTitleState &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
};

} // namespace tovrin

template <> struct std::hash<tovrin::TrayTitleState> {
    size_t operator()(const tovrin::TrayTitleState &state) const noexcept { return state.hash(); }
};
