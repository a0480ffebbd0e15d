#pragma once

namespace tovrin {

/// @brief The state of every action class: nothing. An action is a notifier
/// only to live in the container beside the state it changes; other code
/// reaches it through its keep-alive provider, and its build step only
/// registers listeners and disposal callbacks.
struct ActionState {
    bool operator==(const ActionState &) const = default;
};

} // namespace tovrin
