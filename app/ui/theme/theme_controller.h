#pragma once

#include "ui/color/color_scheme.h"
#include "ui/theme/switch_colors.h"
#include "ui/theme/theme_data.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

/// The application theme grown from a scheme: the kit's shapes, surfaces
/// and type ramp applied, in that order; dark themes carry the scheme of
/// raised surfaces, `raised` when given, else the scheme lifted.
[[nodiscard]] ThemeData buildAppTheme(
    const ColorScheme &scheme, const std::optional<ColorScheme> &raised = std::nullopt);

/// @brief The colour roles of one scheme as typed QML properties, so that a
/// screen reads `Theme.colors.primary` as a colour the linter knows (and a
/// misspelt role fails the lint instead of reading undefined).
class ThemeColors : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
#define TOVRIN_ROLE_PROPERTY(name) Q_PROPERTY(QColor name READ name NOTIFY changed)
    TOVRIN_COLOR_ROLES(TOVRIN_ROLE_PROPERTY)
#undef TOVRIN_ROLE_PROPERTY
    /// The kit's switch (switchColors): on and off differ by at least 3:1.
    Q_PROPERTY(QColor switchTrackOn READ switchTrackOn NOTIFY changed)
    Q_PROPERTY(QColor switchTrackOff READ switchTrackOff NOTIFY changed)
    Q_PROPERTY(QColor switchHandleOn READ switchHandleOn NOTIFY changed)
    Q_PROPERTY(QColor switchHandleOff READ switchHandleOff NOTIFY changed)
    Q_PROPERTY(QColor switchOutlineOff READ switchOutlineOff NOTIFY changed)

public:
    using QObject::QObject;

    /// Takes the scheme's colours; an equal scheme notifies nobody.
    void setScheme(const ColorScheme &scheme);

#define TOVRIN_ROLE_GETTER(name)                                                                                       \
    [[nodiscard]] QColor name() const                                                                                  \
    {                                                                                                                  \
        return scheme_.name();                                                                                         \
    }
    TOVRIN_COLOR_ROLES(TOVRIN_ROLE_GETTER)
#undef TOVRIN_ROLE_GETTER

    [[nodiscard]] QColor switchTrackOn() const
    {
        return switch_.trackOn;
    }
    [[nodiscard]] QColor switchTrackOff() const
    {
        return switch_.trackOff;
    }
    [[nodiscard]] QColor switchHandleOn() const
    {
        return switch_.handleOn;
    }
    [[nodiscard]] QColor switchHandleOff() const
    {
        return switch_.handleOff;
    }
    [[nodiscard]] QColor switchOutlineOff() const
    {
        return switch_.outlineOff;
    }

signals:
    void changed();

private:
    ColorScheme scheme_;
    SwitchColors switch_ = switchColors(scheme_);
};

/// @brief Holds the application theme and publishes it to QML as the
/// singleton Theme: `Theme.colors.primary`, `Theme.dark`.
///
/// `aboutToChange` fires before a different theme takes over (a cross-fade
/// captures the old look then); an equal theme notifies nobody.
class ThemeController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(tovrin::ThemeColors *colors READ colors CONSTANT)
    Q_PROPERTY(tovrin::ThemeColors *elevatedColors READ elevatedColors CONSTANT)
    Q_PROPERTY(bool dark READ dark NOTIFY themeChanged)
    /// The fill of input fields on glass: white or black at 13 %.
    Q_PROPERTY(QColor glassFill READ glassFill NOTIFY themeChanged)
    /// The surface of dialogs without glass.
    Q_PROPERTY(QColor dialogColor READ dialogColor NOTIFY themeChanged)

public:
    /// The process-wide instance (created on first use with the default seed).
    static ThemeController &instance();
    static ThemeController *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] const ThemeData &theme() const { return theme_; }
    /// Takes a theme that already went through the kit's passes.
    void setTheme(const ThemeData &theme);
    /// Builds the theme of a scheme (buildAppTheme) and takes it.
    void setColorScheme(const ColorScheme &scheme);

    [[nodiscard]] ThemeColors *colors() { return &colors_; }
    [[nodiscard]] ThemeColors *elevatedColors() { return &elevatedColors_; }
    [[nodiscard]] bool dark() const { return theme_.colorScheme.isDark(); }
    [[nodiscard]] QColor glassFill() const;
    [[nodiscard]] QColor dialogColor() const;
    /// The scheme used inside an elevated subtree (the theme's own when it
    /// carries no lifted one).
    [[nodiscard]] ColorScheme schemeFor(bool elevated) const;

signals:
    void aboutToChange();
    void themeChanged();

private:
    ThemeController();
    void publish();

    ThemeData theme_;
    ThemeColors colors_;
    ThemeColors elevatedColors_;
};

} // namespace tovrin
