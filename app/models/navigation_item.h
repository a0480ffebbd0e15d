#pragma once

#include "enum/enum.h"

#include <QList>
#include <QObject>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

/// A vector icon of the UI kit. Only its address matters here: icons are
/// constants, and two destinations show the same icon when they point at the
/// same constant.
struct Glyph;

/// Builds a destination's page under the given parent.
using PageBuilder = std::function<QObject *(QObject *parent)>;

/// @brief One navigation destination. It holds a function, so it stays on
/// the UI thread.
struct NavigationItem {
    const Glyph *glyph = nullptr;
    PageLabel label = PageLabel::home;
    /// Two builders are equal only when they are the same object.
    std::shared_ptr<const PageBuilder> builder;
    std::optional<QString> path;
    /// The layouts that show this destination.
    QList<NavigationItemMode> modes{NavigationItemMode::mobile, NavigationItemMode::desktop};

    bool operator==(const NavigationItem &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
};

/// @brief The navigation destinations for the current layout, in order.
struct NavigationItemsState {
    QList<NavigationItem> value;

    bool operator==(const NavigationItemsState &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
};

} // namespace tovrin

template <> struct std::hash<tovrin::NavigationItem> {
    size_t operator()(const tovrin::NavigationItem &item) const noexcept { return item.hash(); }
};
template <> struct std::hash<tovrin::NavigationItemsState> {
    size_t operator()(const tovrin::NavigationItemsState &state) const noexcept { return state.hash(); }
};
