#pragma once

#include <QString>

#include <cstddef>
#include <optional>

namespace tovrin {

/// @brief A proxy choice while it is followed through nested groups.
struct SelectedProxyState {
    /// The name reached so far; empty means nothing is selected.
    QString proxyName;
    /// Set once the name has been looked up as a group's selection.
    bool group = false;
    /// The test URL of the last group whose selection was followed.
    std::optional<QString> testUrl;

    bool operator==(const SelectedProxyState &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
};

} // namespace tovrin

template <> struct std::hash<tovrin::SelectedProxyState> {
    size_t operator()(const tovrin::SelectedProxyState &state) const noexcept { return state.hash(); }
};
