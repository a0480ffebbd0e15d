#pragma once

// The picture at the top of an empty state: a halo, a backdrop shape, a
// glyph on it and three accents, with a 900 ms entrance of one of three
// kinds picked at random, then at rest.

#include "enum/enum_table.h"
#include "ui/color/color_scheme.h"
#include "ui/icons/glyph.h"
#include "ui/null_status/rounded_shapes.h"

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <cstdint>

class QVariantAnimation;

namespace tovrin {

/// The illustrations, in their fixed order; the system names six of them
/// (data, rules, dns, wifi, error, search).
enum class NullStatusIllustration {
    data,
    terminal,
    globe,
    document,
    code,
    rules,
    nodes,
    clock,
    dns,
    clockPentagon,
    eye,
    shield,
    wifi,
    checklist,
    picture,
    letter,
    padlock,
    camera,
    error,
    search,
};
template <> struct EnumInfo<NullStatusIllustration> {
    using E = NullStatusIllustration;
    static constexpr std::string_view typeName = "NullStatusIllustration";
    static constexpr std::array table{
        TOVRIN_MEMBER(data),
        TOVRIN_MEMBER(terminal),
        TOVRIN_MEMBER(globe),
        TOVRIN_MEMBER(document),
        TOVRIN_MEMBER(code),
        TOVRIN_MEMBER(rules),
        TOVRIN_MEMBER(nodes),
        TOVRIN_MEMBER(clock),
        TOVRIN_MEMBER(dns),
        TOVRIN_MEMBER(clockPentagon),
        TOVRIN_MEMBER(eye),
        TOVRIN_MEMBER(shield),
        TOVRIN_MEMBER(wifi),
        TOVRIN_MEMBER(checklist),
        TOVRIN_MEMBER(picture),
        TOVRIN_MEMBER(letter),
        TOVRIN_MEMBER(padlock),
        TOVRIN_MEMBER(camera),
        TOVRIN_MEMBER(error),
        TOVRIN_MEMBER(search),
    };
};
static_assert(enumTableInOrder<NullStatusIllustration>());

enum class IllustrationEntrance { spin, morph, orbit };

/// The backdrop outline and the glyph of an illustration.
struct IllustrationArt {
    RoundedShape backdrop;
    const Glyph *glyph;
};
[[nodiscard]] IllustrationArt artOf(NullStatusIllustration illustration);

/// @brief The five colours of an illustration.
struct IllustrationPalette {
    QColor shapeColor;
    QColor glyphColor;
    QColor haloColor;
    QColor dotColor;
    QColor blobColor;

    bool operator==(const IllustrationPalette &) const = default;

    /// The error palette for `error`, the normal one otherwise.
    [[nodiscard]] static IllustrationPalette of(NullStatusIllustration illustration, const ColorScheme &scheme);
};

struct ShapePose {
    double opacity = 1;
    double morph = 1;
    double scale = 1;
    double rotation = 0;
    bool operator==(const ShapePose &) const = default;
};

struct GlyphPose {
    double opacity = 1;
    double fill = 1;
    double rise = 0;
    double scale = 1;
    bool operator==(const GlyphPose &) const = default;
};

struct AccentPose {
    double distance = 1;
    double angle = 0;
    double scale = 1;
    double rotation = 0;
    bool operator==(const AccentPose &) const = default;
};

struct IllustrationPose {
    ShapePose halo;
    ShapePose backdrop;
    GlyphPose glyph;
    bool operator==(const IllustrationPose &) const = default;
};

/// The poses of an entrance at t (0..1); at t = 1 every kind rests alike.
[[nodiscard]] IllustrationPose poseAt(IllustrationEntrance kind, double t);
/// The pose of accent i (0 blob, 1 dot, 2 ring) at t.
[[nodiscard]] AccentPose accentAt(IllustrationEntrance kind, int index, double t);

/// Paints one frame into the square of the shorter side.
void paintIllustration(QPainter &painter, const QSizeF &size, const IllustrationArt &art,
    const IllustrationPalette &palette, IllustrationEntrance kind, double t);

/// The entrance kind of a new illustration, from one process-wide generator.
[[nodiscard]] IllustrationEntrance nextIllustrationEntrance();
/// Seeds that generator (tests); unseeded, it draws from the system.
void seedIllustrationEntrances(std::uint32_t seed);

/// @brief The empty-state illustration. It plays its entrance once when
/// first shown, unless motion is reduced or its page is still arriving;
/// a new illustration later does not replay it.
class EmptyIllustration : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int illustration READ illustration WRITE setIllustration NOTIFY illustrationChanged)
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(int entrance READ entrance CONSTANT)

public:
    explicit EmptyIllustration(QQuickItem *parent = nullptr);

    [[nodiscard]] int illustration() const { return static_cast<int>(illustration_); }
    void setIllustration(int illustration);
    [[nodiscard]] double size() const { return size_; }
    void setSize(double size);
    [[nodiscard]] double progress() const { return progress_; }
    [[nodiscard]] int entrance() const { return static_cast<int>(entrance_); }

    void paint(QPainter *painter) override;

signals:
    void illustrationChanged();
    void sizeChanged();
    void progressChanged();

protected:
    void componentComplete() override;

private:
    NullStatusIllustration illustration_ = NullStatusIllustration::data;
    double size_ = 120;
    double progress_ = 1.0;
    IllustrationEntrance entrance_;
    bool started_ = false;
    QVariantAnimation *controller_ = nullptr;
};

} // namespace tovrin
