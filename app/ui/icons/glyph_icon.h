/*
 * Declares the QML items for drawing glyph icons. IconTheme and TextDirectionScope are items
 * placed above icons to supply defaults and direction, GlyphIcon is the painted item that combines
 * them with its own settings, and Glyphs gives QML the values for its glyph property. Settings are
 * optionals, so an unset one can be told from one set to its default. Only the nearest theme is
 * asked: an inner theme that sets just a colour hides an outer theme's size of 20, and the icon
 * falls back to 24.
 */
#pragma once

#include "ui/icons/glyph.h"

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tovrin {

// A forward declaration is enough here, as the icon holds only pointers to it.
class ScopeTracker;

/// @brief Size, colour, opacity and fill of the glyph icons below it
/// (`IconTheme { size: 20; color: ... }`); every setting may be left unset.
class IconTheme : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(double opacityFactor READ opacityFactor WRITE setOpacityFactor NOTIFY changed)
    Q_PROPERTY(double fill READ fill WRITE setFill NOTIFY changed)

public:
    explicit IconTheme(QQuickItem *parent = nullptr);

    // Reads 0 when unset, which is not the 24 an icon would then use; code that resolves a size
    // goes through sizeIfSet().
    [[nodiscard]] double size() const { return size_.value_or(0); }
    void setSize(double size);
    // An unset colour reads as an invalid QColor.
    [[nodiscard]] QColor color() const { return color_.value_or(QColor()); }
    void setColor(const QColor &color);
    // Separate from the opacity QQuickItem already has: this one does not fade the subtree, it is
    // multiplied into the alpha of the icons that follow this theme.
    [[nodiscard]] double opacityFactor() const { return opacity_.value_or(1); }
    void setOpacityFactor(double opacity);
    [[nodiscard]] double fill() const { return fill_.value_or(0); }
    void setFill(double fill);

    // These four keep the difference between unset and set that the plain getters flatten, and are
    // what GlyphIcon reads.
    [[nodiscard]] std::optional<double> sizeIfSet() const { return size_; }
    [[nodiscard]] std::optional<QColor> colorIfSet() const { return color_; }
    [[nodiscard]] std::optional<double> opacityIfSet() const { return opacity_; }
    [[nodiscard]] std::optional<double> fillIfSet() const { return fill_; }

    /// The nearest icon theme above an item, or null.
    [[nodiscard]] static IconTheme *of(const QQuickItem *item);

signals:
    // Shared by the four properties, so a change to one also re-evaluates bindings on the others.
    void changed();

private:
    // Empty until first set; no method empties it again, so a theme cannot return to leaving a
    // setting open.
    std::optional<double> size_;
    std::optional<QColor> color_;
    std::optional<double> opacity_;
    std::optional<double> fill_;
};

/// @brief Marks the text direction of a subtree; glyphs with the mirror flag
/// flip in right-to-left text. Without one, the application's direction holds.
class TextDirectionScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool rightToLeft READ rightToLeft WRITE setRightToLeft NOTIFY rightToLeftChanged)

public:
    explicit TextDirectionScope(QQuickItem *parent = nullptr);
    // The scope's own flag; isRightToLeft() gives the direction that applies at an item.
    [[nodiscard]] bool rightToLeft() const { return rightToLeft_; }
    void setRightToLeft(bool rtl);

    /// The direction at an item.
    [[nodiscard]] static bool isRightToLeft(const QQuickItem *item);

signals:
    void rightToLeftChanged();

private:
    // A scope that sets nothing therefore means left-to-right, whatever the application's
    // direction.
    bool rightToLeft_ = false;
};

/// @brief A glyph at the ambient icon size and colour: its own size, colour
/// and fill when set, else the nearest IconTheme's, else 24, the theme's
/// onSurface and 0. The icon theme's opacity multiplies the colour's alpha.
class GlyphIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    /// A glyph constant, as handed out by the Glyphs singleton.
    Q_PROPERTY(QVariant glyph READ glyph WRITE setGlyph NOTIFY glyphChanged)
    Q_PROPERTY(double fill READ fill WRITE setFill RESET resetFill NOTIFY appearanceChanged)
    Q_PROPERTY(double size READ size WRITE setSize RESET resetSize NOTIFY appearanceChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor RESET resetColor NOTIFY appearanceChanged)

public:
    explicit GlyphIcon(QQuickItem *parent = nullptr);

    [[nodiscard]] QVariant glyph() const;
    // The overload behind the QML property; it unwraps the pointer and calls the one below.
    void setGlyph(const QVariant &glyph);
    void setGlyph(const Glyph *glyph);

    /// The resolved values.
    [[nodiscard]] double fill() const;
    void setFill(double fill);
    // QML calls the reset functions when undefined is assigned to the property; the icon then
    // follows its theme again.
    void resetFill();
    [[nodiscard]] double size() const;
    void setSize(double size);
    void resetSize();
    [[nodiscard]] QColor color() const;
    void setColor(const QColor &color);
    void resetColor();
    /// The colour painted: the colour with its alpha times the theme's opacity.
    [[nodiscard]] QColor paintColor() const;
    [[nodiscard]] bool mirrored() const;

    // Qt Quick may call this on its render thread, so it should only read state and emit no
    // signals.
    void paint(QPainter *painter) override;

signals:
    void glyphChanged();
    // Notifies for fill, size and colour alike and also triggers relayout(), so emitting it is all
    // a setter has to do to get a repaint.
    void appearanceChanged();

private:
    void followTheme();
    void relayout();

    // Not owned: the glyph must stay alive while it is set here. Null paints nothing.
    const Glyph *glyph_ = nullptr;
    // The icon's own settings; empty means the theme or the default decides.
    std::optional<double> fill_;
    std::optional<double> size_;
    std::optional<QColor> color_;
    ScopeTracker *themeTracker_ = nullptr;
    ScopeTracker *directionTracker_ = nullptr;
    // Kept so that followTheme() can cut the links to the previous scopes without touching the
    // icon's other connections.
    QMetaObject::Connection themeConnection_;
    QMetaObject::Connection directionConnection_;
};

/// @brief The kit's glyph constants for QML: `Glyphs.back`, `Glyphs.eye`, ...
class Glyphs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariant back READ back CONSTANT)
    Q_PROPERTY(QVariant information READ information CONSTANT)
    Q_PROPERTY(QVariant network READ network CONSTANT)
    Q_PROPERTY(QVariant eye READ eye CONSTANT)
    Q_PROPERTY(QVariant eyeStruck READ eyeStruck CONSTANT)
    Q_PROPERTY(QVariant magnifier READ magnifier CONSTANT)
    Q_PROPERTY(QVariant cross READ cross CONSTANT)
    Q_PROPERTY(QVariant sort READ sort CONSTANT)
    Q_PROPERTY(QVariant sortHandle READ sortHandle CONSTANT)
    Q_PROPERTY(QVariant chevron READ chevron CONSTANT)
    Q_PROPERTY(QVariant upDown READ upDown CONSTANT)
    Q_PROPERTY(QVariant check READ check CONSTANT)
    Q_PROPERTY(QVariant addCircle READ addCircle CONSTANT)
    Q_PROPERTY(QVariant removeCircle READ removeCircle CONSTANT)
    Q_PROPERTY(QVariant shortLines READ shortLines CONSTANT)
    Q_PROPERTY(QVariant listAdd READ listAdd CONSTANT)
    Q_PROPERTY(QVariant warning READ warning CONSTANT)
    Q_PROPERTY(QVariant broom READ broom CONSTANT)
    Q_PROPERTY(QVariant copy READ copy CONSTANT)
    Q_PROPERTY(QVariant backArrow READ backArrow CONSTANT)
    Q_PROPERTY(QVariant more READ more CONSTANT)
    Q_PROPERTY(QVariant pencil READ pencil CONSTANT)
    Q_PROPERTY(QVariant trash READ trash CONSTANT)
    Q_PROPERTY(QVariant selectAll READ selectAll CONSTANT)
    Q_PROPERTY(QVariant resetArrow READ resetArrow CONSTANT)
    Q_PROPERTY(QVariant gear READ gear CONSTANT)
    Q_PROPERTY(QVariant language READ language CONSTANT)

public:
    using QObject::QObject;
    // These are static and constant: QML may read a value once and never again, so a glyph cannot
    // be swapped at run time through them.
    [[nodiscard]] static QVariant back();
    [[nodiscard]] static QVariant information();
    [[nodiscard]] static QVariant network();
    [[nodiscard]] static QVariant eye();
    [[nodiscard]] static QVariant eyeStruck();
    [[nodiscard]] static QVariant magnifier();
    [[nodiscard]] static QVariant cross();
    [[nodiscard]] static QVariant sort();
    [[nodiscard]] static QVariant sortHandle();
    [[nodiscard]] static QVariant chevron();
    [[nodiscard]] static QVariant upDown();
    [[nodiscard]] static QVariant check();
    [[nodiscard]] static QVariant addCircle();
    [[nodiscard]] static QVariant removeCircle();
    [[nodiscard]] static QVariant shortLines();
    [[nodiscard]] static QVariant listAdd();
    [[nodiscard]] static QVariant warning();
    [[nodiscard]] static QVariant broom();
    [[nodiscard]] static QVariant copy();
    [[nodiscard]] static QVariant backArrow();
    [[nodiscard]] static QVariant more();
    [[nodiscard]] static QVariant pencil();
    [[nodiscard]] static QVariant trash();
    [[nodiscard]] static QVariant selectAll();
    [[nodiscard]] static QVariant resetArrow();
    [[nodiscard]] static QVariant gear();
    [[nodiscard]] static QVariant language();
};

} // namespace tovrin

// Lets a QVariant carry the pointer between Glyphs and GlyphIcon. It stands outside the namespace
// because the macro specialises a Qt template.
Q_DECLARE_METATYPE(const tovrin::Glyph *)
