#pragma once

#include "state/provider_container.h"

#include <QList>

#include <cstdint>
#include <optional>

namespace tovrin {

/// The list a live list holds now, without building it: none when the list
/// is not in the container or has not loaded yet.
template <class T, class N>
[[nodiscard]] std::optional<QList<T>> heldList(ProviderContainer &container, const NotifierProvider<N> &provider)
{
    if (!container.exists(provider)) {
        return std::nullopt;
    }
    const auto state = container.read(provider);
    if (!state.hasValue()) {
        return std::nullopt;
    }
    return *state.value();
}

/// The first entry with the id.
template <class T> [[nodiscard]] std::optional<T> entryWithId(const QList<T> &list, std::int64_t id)
{
    for (const T &entry : list) {
        if (entry.id == id) {
            return entry;
        }
    }
    return std::nullopt;
}

} // namespace tovrin
