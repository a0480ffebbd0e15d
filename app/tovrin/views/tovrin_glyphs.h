#pragma once

#include "ui/icons/glyph.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

namespace tovrinGlyphs {
/// The brand's shield, the logo's stand-in when its image is missing.
[[nodiscard]] const Glyph &shield();
/// A ringed exclamation mark: the error banner's sign.
[[nodiscard]] const Glyph &errorSign();
/// A globe: a node without a known country.
[[nodiscard]] const Glyph &globe();
/// A speed gauge: the latency test.
[[nodiscard]] const Glyph &gauge();
/// A lightning bolt: a group that picks its route itself.
[[nodiscard]] const Glyph &bolt();
/// A plus: creating something new.
[[nodiscard]] const Glyph &plus();
/// Two sheets, one behind the other: copying.
[[nodiscard]] const Glyph &copy();
/// A five-pointed star: the plans.
[[nodiscard]] const Glyph &star();
/// A head over shoulders: the account.
[[nodiscard]] const Glyph &person();
/// An arrow pointing down: download speed.
[[nodiscard]] const Glyph &arrowDown();
/// An arrow pointing up: upload speed.
[[nodiscard]] const Glyph &arrowUp();
} // namespace tovrinGlyphs

/// @brief The service screens' glyphs for QML: `TovrinGlyphs.shield`,
/// `TovrinGlyphs.errorSign`, `TovrinGlyphs.globe`, `TovrinGlyphs.gauge`,
/// `TovrinGlyphs.bolt`, `TovrinGlyphs.plus`, `TovrinGlyphs.copy`, the kit's `TovrinGlyphs.check` and
/// `TovrinGlyphs.magnifier`, and the home pages' `TovrinGlyphs.star`,
/// `TovrinGlyphs.person`, `TovrinGlyphs.arrowDown` and `TovrinGlyphs.arrowUp`.
class TovrinGlyphsQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TovrinGlyphs)
    QML_SINGLETON
    Q_PROPERTY(QVariant shield READ shield CONSTANT)
    Q_PROPERTY(QVariant errorSign READ errorSign CONSTANT)
    Q_PROPERTY(QVariant check READ check CONSTANT)
    Q_PROPERTY(QVariant globe READ globe CONSTANT)
    Q_PROPERTY(QVariant gauge READ gauge CONSTANT)
    Q_PROPERTY(QVariant bolt READ bolt CONSTANT)
    Q_PROPERTY(QVariant magnifier READ magnifier CONSTANT)
    Q_PROPERTY(QVariant plus READ plus CONSTANT)
    Q_PROPERTY(QVariant copy READ copy CONSTANT)
    Q_PROPERTY(QVariant star READ star CONSTANT)
    Q_PROPERTY(QVariant person READ person CONSTANT)
    Q_PROPERTY(QVariant arrowDown READ arrowDown CONSTANT)
    Q_PROPERTY(QVariant arrowUp READ arrowUp CONSTANT)

public:
    using QObject::QObject;
    [[nodiscard]] static QVariant shield();
    [[nodiscard]] static QVariant errorSign();
    [[nodiscard]] static QVariant check();
    [[nodiscard]] static QVariant globe();
    [[nodiscard]] static QVariant gauge();
    [[nodiscard]] static QVariant bolt();
    [[nodiscard]] static QVariant magnifier();
    [[nodiscard]] static QVariant plus();
    [[nodiscard]] static QVariant copy();
    [[nodiscard]] static QVariant star();
    [[nodiscard]] static QVariant person();
    [[nodiscard]] static QVariant arrowDown();
    [[nodiscard]] static QVariant arrowUp();
};

} // namespace tovrin
