#pragma once

#include "base/json.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace tovrin {

/// @brief The core's route state: its epoch, the version of its group
/// selections, and what each group picks now.
struct RouteSnapshot {
    std::int64_t coreEpoch = 0;
    std::int64_t picksVersion = 0;
    /// Group name to the member it picks, in stored order.
    QList<std::pair<QString, QString>> picks;

    /// The picks compare regardless of order.
    [[nodiscard]] bool operator==(const RouteSnapshot &other) const;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
    [[nodiscard]] Json toJson() const;
    /// Every key is optional; every pick must be a text.
    [[nodiscard]] static RouteSnapshot fromJson(const Json &json);
};

} // namespace tovrin
