#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

class ScopeTracker;

/// The tonal button sizes for QML: `TonalButtonSize.Bar`, `.Section`,
/// `.Compact`, with their extents and icon sizes.
namespace TonalButtonSizeQml {
Q_NAMESPACE
QML_NAMED_ELEMENT(TonalButtonSize)
enum Value { Bar, Section, Compact };
Q_ENUM_NS(Value)
} // namespace TonalButtonSizeQml

/// @brief `TonalButtonTheme.size`, `.nested` and `.glass` of an item: the
/// settings of the nearest tonal button theme above it (bar, not nested, no
/// glass without one). `.glass` is the effective flag, `glassOf`: glass and
/// not nested; `.active` whether there is a theme at all.
class TonalButtonThemeAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(int size READ size NOTIFY changed)
    Q_PROPERTY(bool nested READ nested NOTIFY changed)
    Q_PROPERTY(bool glass READ glass NOTIFY changed)
    Q_PROPERTY(double extent READ extent NOTIFY changed)
    Q_PROPERTY(double iconSize READ iconSize NOTIFY changed)

public:
    explicit TonalButtonThemeAttached(QObject *attachee);
    [[nodiscard]] bool active() const { return active_; }
    [[nodiscard]] int size() const { return size_; }
    [[nodiscard]] bool nested() const { return nested_; }
    [[nodiscard]] bool glass() const { return glass_; }
    [[nodiscard]] double extent() const;
    [[nodiscard]] double iconSize() const;

signals:
    void changed();

private:
    void follow();
    void update();

    ScopeTracker *tracker_ = nullptr;
    QMetaObject::Connection scopeConnection_;
    bool active_ = false;
    int size_ = TonalButtonSizeQml::Bar;
    bool nested_ = false;
    bool glass_ = false;
};

/// @brief Styles the buttons below it as tonal buttons of one size: on a
/// backing drawn around them (`nested`: transparent), on their own glass
/// panes (`glass`, unless nested), or on their own raised fill.
class TonalButtonThemeScope : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(TonalButtonTheme)
    QML_ATTACHED(tovrin::TonalButtonThemeAttached)
    Q_PROPERTY(int size READ size WRITE setSize NOTIFY changed)
    Q_PROPERTY(bool nested READ nested WRITE setNested NOTIFY changed)
    Q_PROPERTY(bool glass READ glass WRITE setGlass NOTIFY changed)

public:
    explicit TonalButtonThemeScope(QQuickItem *parent = nullptr);
    [[nodiscard]] int size() const { return size_; }
    void setSize(int size);
    [[nodiscard]] bool nested() const { return nested_; }
    void setNested(bool nested);
    [[nodiscard]] bool glass() const { return glass_; }
    void setGlass(bool glass);

    static TonalButtonThemeAttached *qmlAttachedProperties(QObject *object);

signals:
    void changed();

private:
    int size_ = TonalButtonSizeQml::Bar;
    bool nested_ = false;
    bool glass_ = false;
};

/// @brief The tonal buttons' arithmetic for QML.
class TonalButtons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE static double extentOf(int size);
    Q_INVOKABLE static double iconSizeOf(int size);
    /// The press overlay's alpha over its base: focused 0.1, pressed 0
    /// (the elastic press is the feedback), hovered 0.08, else 0.
    Q_INVOKABLE static double overlayAlpha(bool focused, bool pressed, bool hovered);
    /// 20 × the damped text scale: the compact icon buttons' icon size.
    Q_INVOKABLE static double minIconSize(double textScale);
    /// A filled button's look under a tonal button theme, from the current
    /// theme's scheme: {background, foreground, pane (-1 none, or a
    /// LiquidGlass preset), ringStandsOff}.
    Q_INVOKABLE static QVariantMap filledLook(bool nested, bool glass, bool enabled);
};

} // namespace tovrin
