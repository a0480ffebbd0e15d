#pragma once

#include "ui/color/color_scheme.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace tovrin {

/// The colours of an alert's action in each state.
struct AlertActionColors {
    QColor foreground;
    QColor disabledForeground;
    QColor background;
    QColor disabledBackground;
    QColor pressedBackground;
    QColor hoverOverlay;
    QColor focusOverlay;

    bool operator==(const AlertActionColors &) const = default;
};

/// The default action stands on the primary colour, a destructive one is
/// red on `base`, the others plain on `base`. Pressed, the background's
/// alpha is halved for the default action in dark mode and multiplied by
/// 0.4 for every action in light mode.
[[nodiscard]] AlertActionColors alertActionColors(
    const ColorScheme &scheme, bool isDefault, bool isDestructive, const QColor &base);

/// @brief How an alert's action looks: `AlertAction.isDefault`,
/// `.isDestructive` and `.fill` (invalid: the raised surface), set by the
/// AlertActions around it; the kit's TextButton reads its colours here.
class AlertActionAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool styled READ styled NOTIFY changed)
    Q_PROPERTY(bool isDefault READ isDefault NOTIFY changed)
    Q_PROPERTY(bool isDestructive READ isDestructive NOTIFY changed)
    Q_PROPERTY(QColor fill READ fill NOTIFY changed)
    Q_PROPERTY(QColor foreground READ foreground NOTIFY changed)
    Q_PROPERTY(QColor disabledForeground READ disabledForeground NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor disabledBackground READ disabledBackground NOTIFY changed)
    Q_PROPERTY(QColor pressedBackground READ pressedBackground NOTIFY changed)
    Q_PROPERTY(QColor hoverOverlay READ hoverOverlay NOTIFY changed)
    Q_PROPERTY(QColor focusOverlay READ focusOverlay NOTIFY changed)

public:
    explicit AlertActionAttached(QObject *attachee);

    /// Whether an AlertActions styles the item.
    [[nodiscard]] bool styled() const { return styled_; }
    [[nodiscard]] bool isDefault() const { return isDefault_; }
    [[nodiscard]] bool isDestructive() const { return isDestructive_; }
    [[nodiscard]] QColor fill() const { return fill_; }
    void setStyle(bool isDefault, bool isDestructive, const QColor &fill);
    [[nodiscard]] AlertActionColors colors() const;

    [[nodiscard]] QColor foreground() const { return colors().foreground; }
    [[nodiscard]] QColor disabledForeground() const { return colors().disabledForeground; }
    [[nodiscard]] QColor background() const { return colors().background; }
    [[nodiscard]] QColor disabledBackground() const { return colors().disabledBackground; }
    [[nodiscard]] QColor pressedBackground() const { return colors().pressedBackground; }
    [[nodiscard]] QColor hoverOverlay() const { return colors().hoverOverlay; }
    [[nodiscard]] QColor focusOverlay() const { return colors().focusOverlay; }

signals:
    void changed();

private:
    QQuickItem *item_;
    bool styled_ = false;
    bool isDefault_ = false;
    bool isDestructive_ = false;
    QColor fill_;
};

class AlertAction : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("An attached style")
    QML_ATTACHED(tovrin::AlertActionAttached)

public:
    static AlertActionAttached *qmlAttachedProperties(QObject *object);
};

/// @brief The actions of an alert, side by side or stacked, gap 8.
///
/// Two actions that each fit in (w − 8) / 2 sit side by side at that width
/// (the first at the start); otherwise each takes the whole width w and
/// they stack, the second to the last from the top down and the first at
/// the bottom. w is the item's width once it has one, else the widest
/// action's. The last action is the default one, or the destructive one
/// when `destructive`; `fill` is their base colour (invalid: the raised
/// surface).
class AlertActions : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool destructive READ destructive WRITE setDestructive NOTIFY styleChanged)
    /// The actions' base colour; unset (undefined): the raised surface.
    Q_PROPERTY(QColor fill READ fill WRITE setFill RESET resetFill NOTIFY styleChanged)
    Q_PROPERTY(bool sideBySide READ sideBySide NOTIFY laidOut)
    Q_PROPERTY(int count READ count NOTIFY laidOut)

public:
    static constexpr double gap = 8;

    explicit AlertActions(QQuickItem *parent = nullptr);

    [[nodiscard]] bool destructive() const { return destructive_; }
    void setDestructive(bool destructive);
    [[nodiscard]] QColor fill() const { return fill_; }
    void setFill(const QColor &fill);
    void resetFill() { setFill(QColor()); }
    [[nodiscard]] bool sideBySide() const { return sideBySide_; }
    [[nodiscard]] int count() const { return int(actions().size()); }

    /// The layout of actions of these widest (implicit) widths and heights
    /// within `width`: each one's rectangle, in the actions' order.
    struct Layout {
        bool sideBySide = false;
        std::vector<QRectF> rects;
        QSizeF size;
    };
    [[nodiscard]] static Layout layOut(const std::vector<QSizeF> &actions, double width, bool rightToLeft = false);

signals:
    void styleChanged();
    void laidOut();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;

private:
    [[nodiscard]] std::vector<QQuickItem *> actions() const;
    void restyle();
    void relayout();
    void place();

    bool destructive_ = false;
    QColor fill_;
    bool sideBySide_ = false;
    bool placing_ = false;
};

/// @brief A form's title centred on the whole width with a control at its
/// end: the title (first child) gets the width less twice the control's
/// (last child), so it stays centred on the dialog, not on what the
/// control leaves.
class CenteredTitle : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit CenteredTitle(QQuickItem *parent = nullptr);

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;

private:
    void relayout();
    void place();

    bool placing_ = false;
};

} // namespace tovrin
