#pragma once

// How a filled button sizes itself, and the theme scope that changes it for
// a subtree: each setting a scope leaves unset comes from the scope above.

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tovrin {

class ScopeTracker;

/// The sizing settings of filled buttons; unset ones are inherited.
struct FilledButtonStyle {
    std::optional<double> horizontalPadding;
    std::optional<double> verticalPadding;
    /// Steps of 4 px by which the least size grows (or, negative, shrinks),
    /// the same in both directions.
    std::optional<int> visualDensity;

    /// This style with every setting of `over` that is set replacing its own.
    [[nodiscard]] FilledButtonStyle merged(const FilledButtonStyle &over) const;
    bool operator==(const FilledButtonStyle &) const = default;
};

/// What a filled button of the style measures, given the least side its
/// tonal size asks for.
struct FilledButtonMetrics {
    double horizontalPadding = 0;
    double verticalPadding = 0;
    /// The least width and height.
    double minimumSide = 0;
    bool operator==(const FilledButtonMetrics &) const = default;
};

namespace FilledButtonThemeExt {
/// The kit's own filled button: 14 at the sides, none above or below, no
/// change of density.
inline constexpr double defaultHorizontalPadding = 14;
inline constexpr double defaultVerticalPadding = 0;
inline constexpr double densityStep = 4;

/// Unset settings take the defaults; the least side moves by the density's
/// steps and never drops below 0.
[[nodiscard]] FilledButtonMetrics metricsOf(const FilledButtonStyle &style, double extent);
} // namespace FilledButtonThemeExt

/// @brief `FilledButtonTheme.horizontalPadding`, `.verticalPadding` and
/// `.sizeAdjustment` (what the density adds to the least side) of an item:
/// every filled-button theme above it merged, the nearest winning.
class FilledButtonThemeAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(double horizontalPadding READ horizontalPadding NOTIFY changed)
    Q_PROPERTY(double verticalPadding READ verticalPadding NOTIFY changed)
    Q_PROPERTY(double sizeAdjustment READ sizeAdjustment NOTIFY changed)

public:
    explicit FilledButtonThemeAttached(QObject *attachee);

    /// The merged style of the scopes above the item.
    [[nodiscard]] const FilledButtonStyle &style() const { return style_; }
    [[nodiscard]] double horizontalPadding() const;
    [[nodiscard]] double verticalPadding() const;
    [[nodiscard]] double sizeAdjustment() const;

signals:
    void changed();

private:
    void follow();
    void update();

    ScopeTracker *tracker_ = nullptr;
    QMetaObject::Connection scopeConnection_;
    FilledButtonStyle style_;
};

/// @brief Changes how the filled buttons below it size themselves; settings
/// left unset keep the enclosing theme's.
class FilledButtonThemeScope : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(FilledButtonTheme)
    QML_ATTACHED(tovrin::FilledButtonThemeAttached)
    Q_PROPERTY(double horizontalPadding READ horizontalPadding WRITE setHorizontalPadding RESET resetHorizontalPadding
            NOTIFY changed)
    Q_PROPERTY(
        double verticalPadding READ verticalPadding WRITE setVerticalPadding RESET resetVerticalPadding NOTIFY changed)
    Q_PROPERTY(int visualDensity READ visualDensity WRITE setVisualDensity RESET resetVisualDensity NOTIFY changed)

public:
    explicit FilledButtonThemeScope(QQuickItem *parent = nullptr);

    [[nodiscard]] double horizontalPadding() const;
    void setHorizontalPadding(double padding);
    void resetHorizontalPadding();
    [[nodiscard]] double verticalPadding() const;
    void setVerticalPadding(double padding);
    void resetVerticalPadding();
    [[nodiscard]] int visualDensity() const;
    void setVisualDensity(int density);
    void resetVisualDensity();

    /// The scope's own settings, before merging with the ones above.
    [[nodiscard]] const FilledButtonStyle &own() const { return own_; }
    /// The style below this scope: the one above merged with its own.
    [[nodiscard]] FilledButtonStyle resolved() const;

    static FilledButtonThemeAttached *qmlAttachedProperties(QObject *object);

signals:
    /// Its own settings or the ones above changed.
    void changed();

private:
    void set(FilledButtonStyle next);

    FilledButtonStyle own_;
    FilledButtonThemeAttached *above_ = nullptr;
};

} // namespace tovrin
