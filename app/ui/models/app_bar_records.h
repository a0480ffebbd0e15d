#pragma once

// The app bar's immutable records. They hold callbacks, so they stay on the
// UI thread. A callback is one shared callable handle: two records share an
// action only when they hold the same handle, as a bound function compares.

#include "ui/icons/glyph.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

using VoidCallback = std::shared_ptr<const std::function<void()>>;
using SearchCallback = std::shared_ptr<const std::function<void(const QString &)>>;

/// A field of a copy: none keeps the old value, an engaged empty optional
/// makes the field absent.
template <typename T> using CopyField = std::optional<std::optional<T>>;

/// @brief One action button of an app bar or a section header. No callback
/// means the button is disabled.
class IconButtonData {
public:
    explicit IconButtonData(const Glyph &glyph, VoidCallback onPressed = {}, std::optional<QString> tooltip = {},
        bool isLoading = false, std::optional<bool> isSelected = {});

    [[nodiscard]] const Glyph &glyph() const { return *glyph_; }
    [[nodiscard]] const VoidCallback &onPressed() const { return onPressed_; }
    [[nodiscard]] const std::optional<QString> &tooltip() const { return tooltip_; }
    [[nodiscard]] bool isLoading() const { return isLoading_; }
    [[nodiscard]] const std::optional<bool> &isSelected() const { return isSelected_; }
    /// An absent selection reads as not selected.
    [[nodiscard]] bool selected() const { return isSelected_.value_or(false); }
    [[nodiscard]] bool enabled() const { return onPressed_ != nullptr && !isLoading_; }

    /// Glyphs are constants and compare by address.
    bool operator==(const IconButtonData &other) const;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;

    /// The glyph is required, so it is only replaced, never removed.
    [[nodiscard]] IconButtonData copyWith(const Glyph *glyph = nullptr, CopyField<VoidCallback> onPressed = {},
        CopyField<QString> tooltip = {}, std::optional<bool> isLoading = {}, CopyField<bool> isSelected = {}) const;

private:
    const Glyph *glyph_;
    VoidCallback onPressed_;
    std::optional<QString> tooltip_;
    bool isLoading_;
    std::optional<bool> isSelected_;
};

/// @brief The search state of a page's app bar: `query` is none while the
/// bar is not searching, and empty right after search mode is entered.
class AppBarSearchState {
public:
    explicit AppBarSearchState(SearchCallback onSearch, std::optional<QString> query = {});

    [[nodiscard]] const SearchCallback &onSearch() const { return onSearch_; }
    [[nodiscard]] const std::optional<QString> &query() const { return query_; }

    bool operator==(const AppBarSearchState &other) const;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
    [[nodiscard]] AppBarSearchState copyWith(
        std::optional<SearchCallback> onSearch = {}, CopyField<QString> query = {}) const;

private:
    SearchCallback onSearch_;
    std::optional<QString> query_;
};

/// @brief The app bar of a page; no search state when the page offers none.
class AppBarState {
public:
    explicit AppBarState(std::optional<AppBarSearchState> searchState = {});

    [[nodiscard]] const std::optional<AppBarSearchState> &searchState() const { return searchState_; }

    bool operator==(const AppBarState &other) const;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
    [[nodiscard]] AppBarState copyWith(CopyField<AppBarSearchState> searchState = {}) const;

private:
    std::optional<AppBarSearchState> searchState_;
};

} // namespace tovrin

template <> struct std::hash<tovrin::IconButtonData> {
    size_t operator()(const tovrin::IconButtonData &data) const noexcept { return data.hash(); }
};
template <> struct std::hash<tovrin::AppBarSearchState> {
    size_t operator()(const tovrin::AppBarSearchState &state) const noexcept { return state.hash(); }
};
template <> struct std::hash<tovrin::AppBarState> {
    size_t operator()(const tovrin::AppBarState &state) const noexcept { return state.hash(); }
};
