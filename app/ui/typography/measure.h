#pragma once

#include "ui/typography/app_text_style.h"

#include <QHash>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tovrin {

class ScopeFollower;

/// A text as a text element would show it: its string, the slot of the
/// type ramp it is set in, and at most `maxLines` lines (0: no limit).
struct MeasuredText {
    QString text;
    AppTextStyle style = AppTextStyle::body;
    bool emphasized = false;
    int maxLines = 1;

    bool operator==(const MeasuredText &) const = default;
};

/// The height of a list row whose body text is `bodyTextHeight` high.
[[nodiscard]] double listRowHeightFor(double bodyTextHeight);

/// @brief Text sizes laid out once and cached, at one linear text scale.
///
/// Texts are laid out left to right with the ellipsis "...", in the slot's
/// font at the scale and at the slot's line height. The size and overflow
/// caches are each emptied whole when they hold 512 entries; the line
/// heights are kept per slot. A new text scale gets a new Measure, so its
/// caches start empty.
class Measure : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A MeasureScope makes the Measure")
    Q_PROPERTY(double listTitleHeight READ listTitleHeight CONSTANT)
    Q_PROPERTY(double listSubtitleHeight READ listSubtitleHeight CONSTANT)
    Q_PROPERTY(double listRowHeight READ listRowHeight CONSTANT)

public:
    static constexpr int cacheLimit = 512;

    explicit Measure(double textScale, QLocale locale = QLocale(), QObject *parent = nullptr);

    [[nodiscard]] double textScale() const { return textScale_; }
    [[nodiscard]] const QLocale &locale() const { return locale_; }

    /// The laid-out size at unbounded width.
    [[nodiscard]] QSizeF computeTextSize(const MeasuredText &text) const;
    /// Whether the text, laid out at `maxWidth`, needs more than its lines.
    [[nodiscard]] bool computeTextIsOverflow(const MeasuredText &text, double maxWidth) const;
    /// The height of "X" in the slot.
    [[nodiscard]] double textHeight(AppTextStyle slot) const;
    /// The same for QML, by slot number.
    Q_INVOKABLE double textHeight(int slot) const;
    [[nodiscard]] double listTitleHeight() const { return textHeight(AppTextStyle::body); }
    [[nodiscard]] double listSubtitleHeight() const { return textHeight(AppTextStyle::subheadline); }
    [[nodiscard]] double listRowHeight() const { return listRowHeightFor(listTitleHeight()); }

    /// How many texts were laid out, and the caches' fill (for tests).
    [[nodiscard]] int layoutCount() const { return layouts_; }
    [[nodiscard]] qsizetype sizeCacheCount() const { return sizes_.size(); }
    [[nodiscard]] qsizetype overflowCacheCount() const { return overflows_.size(); }
    [[nodiscard]] qsizetype lineHeightCacheCount() const { return lineHeights_.size(); }

    struct Key {
        MeasuredText text;
        /// Empty for sizes, which are laid out at unbounded width.
        std::optional<double> maxWidth;
        bool operator==(const Key &) const = default;
    };

private:
    struct Laid {
        QSizeF size;
        bool overflow = false;
    };
    [[nodiscard]] Laid layOut(const MeasuredText &text, std::optional<double> maxWidth) const;

    double textScale_;
    QLocale locale_;
    mutable QHash<Key, QSizeF> sizes_;
    mutable QHash<Key, bool> overflows_;
    mutable QHash<int, double> lineHeights_;
    mutable int layouts_ = 0;
};

[[nodiscard]] size_t qHash(const Measure::Key &key, size_t seed = 0);

/// @brief `MeasureScope.measure` of an item: the nearest scope's Measure,
/// changing when the scope makes a new one. An item read before it is
/// placed under its scope reads the shared scale-1 Measure until it is.
class MeasureScopeAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(tovrin::Measure *measure READ measure NOTIFY measureChanged)

public:
    explicit MeasureScopeAttached(QObject *attachee);
    [[nodiscard]] Measure *measure() const;

signals:
    void measureChanged();

private:
    void update();

    QQuickItem *item_;
    ScopeFollower *follower_ = nullptr;
    QPointer<Measure> measure_;
};

/// @brief Holds the Measure of everything below it, a new one whenever the
/// text scale, clamped to 0.8..1.4, changes.
class MeasureScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(tovrin::MeasureScopeAttached)
    Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY measureChanged)
    Q_PROPERTY(tovrin::Measure *measure READ measure NOTIFY measureChanged)

public:
    explicit MeasureScope(QQuickItem *parent = nullptr);

    [[nodiscard]] double textScale() const { return measure_->textScale(); }
    void setTextScale(double scale);
    [[nodiscard]] Measure *measure() const { return measure_; }

    /// The Measure of the nearest scope; without one a shared Measure at
    /// scale 1, and a warning when the item is shown in a window (an item
    /// still being built may not be placed under its scope yet).
    [[nodiscard]] static Measure &of(const QQuickItem *item);

    static MeasureScopeAttached *qmlAttachedProperties(QObject *object);

signals:
    void measureChanged();

private:
    Measure *measure_;
};

} // namespace tovrin
