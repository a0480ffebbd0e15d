#pragma once

#include <QColor>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tovrin {

class ListRowSeparatorStart;

/// @brief The hairline under a card row, drawn by the row it belongs to.
///
/// The row's card goes inside as its child (below the line: z −1). The line
/// starts under the title (the ListRowSeparatorStart inside), ends 14 before
/// the trailing edge, is about three quarters of a logical pixel in whole
/// device pixels, and its bottom edge sits on a device-pixel boundary in the
/// window, so it stays sharp. It is hidden while this row or the next one is
/// highlighted (pressed, key-focused or emphasized), so a highlighted row
/// reads as one clean shape; the line between two rows is the upper row's.
class ListRowSeparator : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool separated READ separated WRITE setSeparated NOTIFY changed)
    Q_PROPERTY(bool emphasized READ emphasized WRITE setEmphasized NOTIFY changed)
    /// The row card's interaction states that count for the highlight.
    Q_PROPERTY(bool pressed READ pressed WRITE setPressed NOTIFY changed)
    Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(bool rightToLeft READ rightToLeft WRITE setRightToLeft NOTIFY changed)
    Q_PROPERTY(bool highlighted READ highlighted NOTIFY highlightedChanged)
    /// How often the line was painted; tests count realignment repaints.
    Q_PROPERTY(int paintCount READ paintCount)

public:
    static constexpr double endIndent = 14;

    explicit ListRowSeparator(QQuickItem *parent = nullptr);
    ~ListRowSeparator() override;

    /// Device pixels of the line at a device pixel ratio: ratio × 0.75
    /// rounded, at least 1.
    [[nodiscard]] static int deviceThicknessOf(double devicePixelRatio);
    /// The part of a device pixel by which a window y (logical) passes a whole
    /// device pixel; none for an infinite or undefined position. A value just
    /// below a whole pixel gives a tiny negative overhang, not almost 1.
    [[nodiscard]] static std::optional<double> overhangOf(double windowY, double devicePixelRatio);

    [[nodiscard]] bool separated() const { return separated_; }
    void setSeparated(bool separated);
    [[nodiscard]] bool emphasized() const { return emphasized_; }
    void setEmphasized(bool emphasized);
    [[nodiscard]] bool pressed() const { return pressed_; }
    void setPressed(bool pressed);
    [[nodiscard]] bool focused() const { return focused_; }
    void setFocused(bool focused);
    [[nodiscard]] QColor color() const { return color_; }
    void setColor(const QColor &color);
    [[nodiscard]] bool rightToLeft() const { return rightToLeft_; }
    void setRightToLeft(bool rightToLeft);
    [[nodiscard]] bool highlighted() const { return highlighted_; }
    [[nodiscard]] int paintCount() const { return paintCount_; }

    /// The separator of the row after (next) or before this one: up at most
    /// 32 levels to the item that stands among siblings, over to the sibling,
    /// then down at most 32 single-child levels. Null when there is none.
    [[nodiscard]] ListRowSeparator *neighbour(bool next) const;
    /// The overhang of this row's bottom edge in the window, or none.
    [[nodiscard]] std::optional<double> pixelOverhang() const;
    /// One step of the realignment check; returns whether another frame is
    /// wanted.
    bool realign();

    void linkStart(ListRowSeparatorStart *start);
    void unlinkStart(const ListRowSeparatorStart *start);

signals:
    void changed();
    void highlightedChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    [[nodiscard]] bool resolveHighlighted() const;
    void updateHighlighted();
    void repaintPrevious() const;
    [[nodiscard]] double devicePixelRatio() const;

    bool separated_ = true;
    bool emphasized_ = false;
    bool pressed_ = false;
    bool focused_ = false;
    QColor color_;
    bool rightToLeft_ = false;
    bool highlighted_ = false;
    QPointer<ListRowSeparatorStart> start_;
    std::optional<double> paintedOverhang_;
    std::optional<double> pendingOverhang_;
    bool repaintRequested_ = false;
    bool watched_ = false;
    int paintCount_ = 0;
    QMetaObject::Connection focusConnection_;
};

/// @brief Wraps a row's title; the enclosing separator starts its line here.
class ListRowSeparatorStart : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit ListRowSeparatorStart(QQuickItem *parent = nullptr);
    ~ListRowSeparatorStart() override;

    [[nodiscard]] ListRowSeparator *separator() const { return separator_; }
    /// The separator is going away: forget it without calling it back.
    void forgetSeparator() { separator_ = nullptr; }

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void relink();
    QPointer<ListRowSeparator> separator_;
};

/// @brief Repaints rows whose line slipped off the device-pixel grid because
/// the row moved without being repainted (a scroll moves rows, it does not
/// repaint them).
///
/// Qt has no public "a frame is already scheduled" query, so the check runs
/// once a window has been quiet for one frame interval after its last
/// swapped frame: while a list scrolls or animates, frames keep coming and
/// the check waits. A row is repainted once, two quiet checks after it came
/// to rest off the grid.
class PixelRealignment {
public:
    static void watch(ListRowSeparator *row);
    static void unwatch(ListRowSeparator *row);
    /// Runs one check over every watched row, in the order they were
    /// watched; asks for a frame of each window that wants another check.
    /// Returns whether any row did.
    static bool check();
    [[nodiscard]] static qsizetype watchedCount();
};

} // namespace tovrin
