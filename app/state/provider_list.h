#pragma once

#include "state/keyed_list_model.h"
#include "state/provider_container.h"

#include <QObject>

#include <type_traits>
#include <utility>

namespace tovrin {

/// @brief Lets a QML list view follow a provider of a list: a
/// KeyedListModel whose rows are `rows(value)` of the provider's value,
/// updated by `key` whenever the provider changes.
///
/// The model listens for as long as it lives (keeping an auto-dispose
/// provider alive). The lists come from outside (the service, a
/// subscription), so a key may repeat: each repeat is shown as a row of its
/// own (RepeatedKeys::numbered).
template <typename T, typename P, typename KeyFunction, typename Rows>
[[nodiscard]] auto *providerList(
    ProviderContainer &container, const P &provider, KeyFunction key, Rows rows, QObject *parent = nullptr)
{
    using Key = std::decay_t<std::invoke_result_t<KeyFunction, const T &>>;
    auto *model = new KeyedListModel<T, Key>(std::move(key), RepeatedKeys::numbered, parent);
    ListenOptions options;
    options.fireImmediately = true;
    model->keep(container.listen(
        provider, [model, rows = std::move(rows)](const auto &value) { model->setRows(rows(value)); },
        std::move(options)));
    return model;
}

} // namespace tovrin
