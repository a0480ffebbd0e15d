#pragma once

#include "base/json.h"

#include <QSizeF>
#include <QString>

#include <optional>

namespace tovrin {

/// @brief The saved window geometry. The size is applied, and top and left
/// as the window's origin while that is still on a display; the three are
/// never captured, only carried through every save unchanged.
struct WindowProps {
    double width = 0;
    double height = 0;
    std::optional<double> top;
    std::optional<double> left;
    std::optional<double> scale;

    bool operator==(const WindowProps &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;

    /// Every key; the sizes as floating-point numbers, a missing top, left
    /// or scale as null.
    [[nodiscard]] Json toJson() const;
    /// Null gives the default; throws on a value it rejects.
    [[nodiscard]] static WindowProps fromJson(const Json &json);

    /// The size the window opens with, or none to use the window's own.
    [[nodiscard]] std::optional<QSizeF> savedSize() const;
};

} // namespace tovrin
