#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tovrin {

/// Interaction states of a control, as bits.
enum InteractionState : std::uint8_t {
    StateHovered = 1 << 0,
    StateFocused = 1 << 1,
    StatePressed = 1 << 2,
    StateDragged = 1 << 3,
    StateSelected = 1 << 4,
    StateDisabled = 1 << 5,
    StateError = 1 << 6,
};
using InteractionStates = std::uint8_t;

/// @brief A value that depends on the interaction states: the first rule
/// whose states are all present wins, else the fallback (which may be unset,
/// so that a merged style's own value applies).
template <typename T> struct StateProperty {
    std::vector<std::pair<InteractionStates, std::optional<T>>> rules;
    std::optional<T> otherwise;

    bool operator==(const StateProperty &) const = default;

    /// The same value in every state.
    [[nodiscard]] static StateProperty all(T value) { return StateProperty{{}, std::move(value)}; }

    [[nodiscard]] std::optional<T> resolve(InteractionStates states) const
    {
        for (const auto &[when, value] : rules) {
            if ((states & when) == when) {
                return value;
            }
        }
        return otherwise;
    }
};

} // namespace tovrin
