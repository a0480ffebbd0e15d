#pragma once

// The glass items for QML: the scope that switches glass on for a subtree,
// the fade that keeps panes sampling the shared backdrop, and LiquidGlass,
// a capsule pane behind its children with a press glow.

#include "enum/enum.h"
#include "ui/liquid_glass/liquid_glass_pane.h"
#include "ui/liquid_glass/liquid_glass_style.h"
#include "ui/theme/component_themes.h"
#include "ui/theme/state_property.h"

#include <QColor>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace tovrin {

class ScopeTracker;
class LiquidGlassScope;

/// `LiquidGlassScope.enabled` and `.quality` of the nearest scope (off and
/// ultra without one).
class LiquidGlassScopeAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(int quality READ quality NOTIFY changed)

public:
    explicit LiquidGlassScopeAttached(QObject *attachee);

    [[nodiscard]] bool enabled() const { return enabled_; }
    [[nodiscard]] int quality() const { return static_cast<int>(quality_); }

signals:
    void changed();

private:
    void follow();
    void update();

    ScopeTracker *tracker_ = nullptr;
    QMetaObject::Connection scopeConnection_;
    bool enabled_ = false;
    LiquidGlassQuality quality_ = LiquidGlassQuality::ultra;
};

/// @brief Whether glass is on below it, and at which quality, from the
/// user's glass mode: none (off), standard, ultra.
class LiquidGlassScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(tovrin::LiquidGlassScopeAttached)
    Q_PROPERTY(int mode READ mode WRITE setMode NOTIFY modeChanged)

public:
    enum Quality { Standard, Ultra };
    Q_ENUM(Quality)

    explicit LiquidGlassScope(QQuickItem *parent = nullptr);

    [[nodiscard]] int mode() const { return static_cast<int>(mode_); }
    void setMode(int mode);
    void setGlassMode(LiquidGlassMode mode);
    [[nodiscard]] bool glassEnabled() const { return mode_ != LiquidGlassMode::none; }
    [[nodiscard]] LiquidGlassQuality quality() const
    {
        return mode_ == LiquidGlassMode::standard ? LiquidGlassQuality::standard : LiquidGlassQuality::ultra;
    }

    /// Whether the nearest scope has glass on; false without one.
    [[nodiscard]] static bool of(const QQuickItem *item);
    /// The nearest scope's quality; ultra without one.
    [[nodiscard]] static LiquidGlassQuality qualityOf(const QQuickItem *item);

    static LiquidGlassScopeAttached *qmlAttachedProperties(QObject *object);

signals:
    void modeChanged();

private:
    LiquidGlassMode mode_ = LiquidGlassMode::none;
};

/// @brief Fades its children as item opacity, never as a layer: a layer is
/// drawn off screen, and panes inside it could no longer sample the shared
/// backdrop. `value` 0..1 becomes an alpha of 0..255; alpha 0 draws nothing.
class LiquidGlassFade : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)

public:
    explicit LiquidGlassFade(QQuickItem *parent = nullptr);

    [[nodiscard]] double value() const { return value_; }
    void setValue(double value);
    /// round(255 × value clamped to 0..1).
    [[nodiscard]] static int alphaOf(double value);

signals:
    void valueChanged();

private:
    double value_ = 1;
};

/// @brief A capsule glass pane behind its children. The style is a preset
/// of the current theme (`preset`, `tintColor` for Tinted) unless C++ sets
/// one; `pressed` animates the glow in over 120 ms and out over 360 ms.
/// Pointer presses and moves on the children set the glow's origin; the
/// pane never takes them.
class LiquidGlass : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Preset preset READ preset WRITE setPreset NOTIFY styleChanged)
    Q_PROPERTY(QColor tintColor READ tintColor WRITE setTintColor NOTIFY styleChanged)
    Q_PROPERTY(bool pressed READ pressed WRITE setPressed NOTIFY pressedChanged)
    Q_PROPERTY(double press READ press NOTIFY pressChanged)

public:
    enum Preset { Regular, Tinted, Menu, Pill, Alert };
    Q_ENUM(Preset)

    explicit LiquidGlass(QQuickItem *parent = nullptr);
    ~LiquidGlass() override;

    /// The glass button style: a transparent background in every state and,
    /// behind the content, a glass pane styled by `styleOf` of the button's
    /// state set, without shadows, pressed while the set holds pressed. A
    /// `LiquidGlassButtonBackground` given the style draws that pane.
    [[nodiscard]] static ButtonStyle buttonStyle(std::function<LiquidGlassStyle(InteractionStates)> styleOf);

    [[nodiscard]] Preset preset() const { return preset_; }
    void setPreset(Preset preset);
    [[nodiscard]] QColor tintColor() const { return tintColor_; }
    void setTintColor(const QColor &color);
    [[nodiscard]] bool pressed() const { return pressed_; }
    void setPressed(bool pressed);
    [[nodiscard]] double press() const { return press_; }

    /// The style in use: the one set from C++, else the preset's.
    [[nodiscard]] LiquidGlassStyle style() const;
    void setStyle(std::optional<LiquidGlassStyle> style);
    void setShadows(std::vector<BoxShadow> shadows);
    /// A glow that replaces the computed one (press, origin and fading then do nothing).
    void setGlow(std::optional<LiquidGlassGlow> glow);
    [[nodiscard]] LiquidGlassGlow glow() const;
    [[nodiscard]] std::optional<QPointF> pressOrigin() const { return origin_; }

    [[nodiscard]] LiquidGlassPane &pane() { return pane_; }

signals:
    void styleChanged();
    void pressedChanged();
    void pressChanged();

protected:
    /// A pointer pressed or moved at this local point: the glow's origin.
    void notePointerAt(QPointF local);
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override;
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void releaseResources() override;

private:
    void setPress(double press);

    LiquidGlassPane pane_;
    Preset preset_ = Regular;
    QColor tintColor_;
    std::optional<LiquidGlassStyle> style_;
    std::vector<BoxShadow> shadows_;
    std::optional<LiquidGlassGlow> glow_;
    bool pressed_ = false;
    double press_ = 0;
    std::optional<QPointF> origin_;
    QVariantAnimation *animation_ = nullptr;
};

} // namespace tovrin
