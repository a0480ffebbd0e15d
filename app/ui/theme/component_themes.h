#pragma once

// The component themes the kit's theme passes set. Every field may be
// unset: the component then uses its own default.

#include "ui/shape/app_input_border.h"
#include "ui/shape/superellipse.h"
#include "ui/theme/state_property.h"

#include <QColor>

#include <memory>
#include <optional>

namespace tovrin {

/// @brief Size, colour, opacity and fill of glyph icons in a subtree.
struct IconThemeData {
    std::optional<double> size;
    std::optional<QColor> color;
    std::optional<double> opacity;
    std::optional<double> fill;

    bool operator==(const IconThemeData &) const = default;
};

/// @brief What a button style puts behind a button's content, built from
/// the button's state set. Each kind lives with the background item that
/// takes it (the glass pane's with the glass); an item that does not know a
/// kind leaves it alone.
class ButtonBackgroundBuilder {
public:
    virtual ~ButtonBackgroundBuilder() = default;
};

/// @brief A button's per-state settings; unset fields fall to the next style.
struct ButtonStyle {
    std::optional<StateProperty<AppShape>> shape;
    std::optional<StateProperty<BorderSide>> side;
    std::optional<StateProperty<QColor>> backgroundColor;
    std::optional<StateProperty<QColor>> foregroundColor;
    std::optional<StateProperty<QColor>> overlayColor;
    /// Builders are functions: two styles hold an equal one only when they
    /// hold the same one (copies of a style share it).
    std::shared_ptr<const ButtonBackgroundBuilder> backgroundBuilder;

    bool operator==(const ButtonStyle &) const = default;

    /// This style's settings, with those it leaves unset taken from `other`.
    [[nodiscard]] ButtonStyle merge(const ButtonStyle &other) const;
};

struct ButtonThemeData {
    std::optional<ButtonStyle> style;
    bool operator==(const ButtonThemeData &) const = default;
};

struct MenuStyle {
    std::optional<StateProperty<AppShape>> shape;
    std::optional<StateProperty<QColor>> backgroundColor;
    bool operator==(const MenuStyle &) const = default;
};

struct MenuThemeData {
    std::optional<MenuStyle> style;
    bool operator==(const MenuThemeData &) const = default;
};

struct CardThemeData {
    std::optional<AppShape> shape;
    std::optional<QColor> color;
    std::optional<double> elevation;
    bool operator==(const CardThemeData &) const = default;
};

struct DialogThemeData {
    std::optional<AppShape> shape;
    std::optional<QColor> backgroundColor;
    bool operator==(const DialogThemeData &) const = default;
};

struct BottomSheetThemeData {
    std::optional<AppShape> shape;
    std::optional<QColor> backgroundColor;
    std::optional<QColor> modalBackgroundColor;
    bool operator==(const BottomSheetThemeData &) const = default;
};

struct SnackBarThemeData {
    std::optional<AppShape> shape;
    bool operator==(const SnackBarThemeData &) const = default;
};

/// @brief A filled shape.
struct ShapeDecoration {
    AppShape shape;
    QColor color;
    bool operator==(const ShapeDecoration &) const = default;
};

struct TooltipThemeData {
    std::optional<ShapeDecoration> decoration;
    bool operator==(const TooltipThemeData &) const = default;
};

struct ChipThemeData {
    std::optional<AppShape> shape;
    bool operator==(const ChipThemeData &) const = default;
};

struct PopupMenuThemeData {
    std::optional<AppShape> shape;
    std::optional<QColor> color;
    bool operator==(const PopupMenuThemeData &) const = default;
};

struct InputDecorationThemeData {
    std::optional<AppInputBorder> border;
    bool operator==(const InputDecorationThemeData &) const = default;
};

struct FloatingActionButtonThemeData {
    std::optional<AppShape> shape;
    bool operator==(const FloatingActionButtonThemeData &) const = default;
};

struct NavigationBarThemeData {
    std::optional<AppShape> indicatorShape;
    std::optional<QColor> backgroundColor;
    std::optional<QColor> indicatorColor;
    std::optional<StateProperty<IconThemeData>> iconTheme;
    bool operator==(const NavigationBarThemeData &) const = default;
};

struct NavigationRailThemeData {
    std::optional<AppShape> indicatorShape;
    bool operator==(const NavigationRailThemeData &) const = default;
};

struct ProgressIndicatorThemeData {
    std::optional<AppRadius> borderRadius;
    bool operator==(const ProgressIndicatorThemeData &) const = default;
};

struct DividerThemeData {
    std::optional<QColor> color;
    std::optional<double> thickness;
    bool operator==(const DividerThemeData &) const = default;
};

} // namespace tovrin
