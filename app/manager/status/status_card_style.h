#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

struct Glyph;

/// @brief What a status card looks like and how it moves, for the card
/// column's QML: the colours of each level in the current theme, the level
/// glyphs, the curves of a card's entrance and exit, and when a swipe
/// dismisses a card.
///
/// The transition is one controller value t in 0..1, run forward (450 ms)
/// to show a card and in reverse (300 ms, 200 ms when swiped) to hide it; the
/// curves turn t into the card's height factor, opacity and settle.
class StatusCardStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// Indexed by MessageLevel (info, success, warning, error).
    Q_PROPERTY(QList<QColor> containerColors READ containerColors NOTIFY colorsChanged)
    Q_PROPERTY(QList<QColor> contentColors READ contentColors NOTIFY colorsChanged)
    Q_PROPERTY(QList<QColor> iconColors READ iconColors NOTIFY colorsChanged)
    /// The level's glyph, or null (info has none).
    Q_PROPERTY(QVariantList glyphs READ glyphs CONSTANT)

public:
    /// A fling dismisses from this speed (pixels per second) on.
    static constexpr double flingVelocity = 700;
    /// A drag dismisses from this share of the card's width on.
    static constexpr double dismissShare = 0.35;

    explicit StatusCardStyle(QObject *parent = nullptr);

    [[nodiscard]] QList<QColor> containerColors() const;
    [[nodiscard]] QList<QColor> contentColors() const;
    [[nodiscard]] QList<QColor> iconColors() const;
    [[nodiscard]] QVariantList glyphs() const;

    /// The card's height factor: emphasized-decelerate over the first 80 %
    /// forward; in reverse emphasized-accelerate over the first 60 %, or over
    /// the whole run when swiped.
    Q_INVOKABLE [[nodiscard]] double size(double t, bool reversing, bool swiped) const;
    /// Ease-out over the first half forward; ease-in over the second half in reverse.
    Q_INVOKABLE [[nodiscard]] double opacity(double t, bool reversing) const;
    /// Emphasized-decelerate forward; ease-in-cubic over the last 60 % in
    /// reverse; 1 while swiped (a swiped card leaves sideways, unscaled).
    Q_INVOKABLE [[nodiscard]] double settle(double t, bool reversing, bool swiped) const;
    /// Whether a drag released at `offset` with horizontal `velocity`
    /// dismisses a card of `width`: a fling in the direction the card is
    /// already displaced, or a displacement of 35 % of the width.
    Q_INVOKABLE [[nodiscard]] bool swipeDismisses(double offset, double width, double velocity) const;

signals:
    void colorsChanged();
};

namespace statusGlyphs {
/// An outlined circle with a check line.
[[nodiscard]] const Glyph &success();
/// An outlined rounded triangle with a line and a dot.
[[nodiscard]] const Glyph &warning();
/// An outlined circle with a line and a dot.
[[nodiscard]] const Glyph &error();
} // namespace statusGlyphs

} // namespace tovrin
