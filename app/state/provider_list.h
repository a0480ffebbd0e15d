#pragma once

#include "base/common_print.h"
#include "state/keyed_list_model.h"
#include "state/provider_container.h"

#include <QObject>

#include <stdexcept>
#include <type_traits>
#include <utility>

namespace tovrin {

/// @brief Lets a QML list view follow a provider of a list: a
/// KeyedListModel whose rows are `rows(value)` of the provider's value,
/// updated by `key` whenever the provider changes.
///
/// The model listens for as long as it lives (keeping an auto-dispose
/// provider alive). A new list that repeats a key is logged and not shown:
/// the model keeps its rows.
template <typename T, typename P, typename KeyFunction, typename Rows>
[[nodiscard]] auto *providerList(
    ProviderContainer &container, const P &provider, KeyFunction key, Rows rows, QObject *parent = nullptr)
{
    using Key = std::decay_t<std::invoke_result_t<KeyFunction, const T &>>;
    auto *model = new KeyedListModel<T, Key>(std::move(key), parent);
    ListenOptions options;
    options.fireImmediately = true;
    model->keep(container.listen(
        provider,
        [model, rows = std::move(rows), name = provider.name()](const auto &value) {
            try {
                model->setRows(rows(value));
            } catch (const std::invalid_argument &refused) {
                commonPrint.log(name + QStringLiteral(": list not shown: ") + QString::fromUtf8(refused.what()));
            }
        },
        std::move(options)));
    return model;
}

} // namespace tovrin
