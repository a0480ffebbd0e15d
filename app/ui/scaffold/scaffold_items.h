#pragma once

#include "ui/view/view_metrics.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;
class QQuickWindow;

namespace tovrin {

/// @brief Keeps keyboard focus visible below a floating bar: when focus
/// moves by key onto an item this is the nearest of, after the next frame
/// the item's nearest vertical scrollable jumps back by the part of the item
/// the bar (`barHeight` from this item's top) hides, within its extents.
class FocusClearOfBar : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double barHeight READ barHeight WRITE setBarHeight NOTIFY barHeightChanged)

public:
    explicit FocusClearOfBar(QQuickItem *parent = nullptr);
    ~FocusClearOfBar() override;
    FocusClearOfBar(const FocusClearOfBar &) = delete;
    FocusClearOfBar &operator=(const FocusClearOfBar &) = delete;

    [[nodiscard]] double barHeight() const { return barHeight_; }
    void setBarHeight(double height);

    /// Moves the focused item's scrollable now; false when nothing moved.
    bool reveal();

signals:
    void barHeightChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void watch(QQuickWindow *window);
    void focusChanged();

    double barHeight_ = 0;
    QPointer<QQuickWindow> window_;
    QMetaObject::Connection focusConnection_;
    int generation_ = 0;
};

/// @brief Raises the view padding's left edge below it to `clearance` (the
/// window controls' width on a page that fills the window) and adds
/// `topExtension` (a bar the content extends behind) to its top; the rest
/// of the metrics are those above it.
class WindowControlsClearance : public tovrin::ViewMetrics {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double clearance READ clearance WRITE setClearance NOTIFY clearanceChanged)
    Q_PROPERTY(double topExtension READ topExtension WRITE setTopExtension NOTIFY topExtensionChanged)
    Q_PROPERTY(double paddingLeft READ paddingLeft NOTIFY metricsChanged)

public:
    explicit WindowControlsClearance(QQuickItem *parent = nullptr);

    [[nodiscard]] double clearance() const { return clearance_; }
    void setClearance(double clearance);
    [[nodiscard]] double topExtension() const { return topExtension_; }
    void setTopExtension(double extension);
    [[nodiscard]] double paddingLeft() const { return metrics().padding.left(); }

signals:
    void clearanceChanged();
    void topExtensionChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void follow();
    void update();

    double clearance_ = 0;
    double topExtension_ = 0;
    QPointer<ViewMetricsAttached> above_;
};

/// @brief The frame's pure rules for QML (`ScaffoldRules`): the fold of
/// action objects {glyph, tooltip, onPressed, isLoading, isSelected}, the
/// row's emission order, the sheet form and the leading slot's width.
class ScaffoldRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    /// {menu: [menu entries], kept: [actions]}; `primary` and
    /// `confirmation` may be null.
    Q_INVOKABLE QJSValue foldBarActions(bool leading, const QJSValue &items, int reserved, const QJSValue &primary,
        const QJSValue &confirmation, const QJSValue &menuItems) const;
    /// [{kind, index}] with kind one of "iconGroup", "icon",
    /// "selectionGroup", "selection", "extra", "overflow", "primaryClose",
    /// "close".
    Q_INVOKABLE QVariantList barSlots(
        int icons, int selectionActions, int extras, bool overflow, bool pairedPrimary, bool trailingClose) const;
    /// {compact, showsDragHandle, dockedSearch, inSheet, trailingClose,
    /// footActions} for a SheetProvider type (undefined outside sheets).
    Q_INVOKABLE QVariantMap sheetForm(const QVariant &type, bool sortable, bool primary, bool confirmation, int actions,
        int menuItems, int extraActions, bool searchState) const;
    Q_INVOKABLE int selectionSlots(int selectionActions) const;
    /// "none", "searchBack", "back" or "close".
    Q_INVOKABLE QString leadingKind(
        bool searching, bool inSheet, bool trailingClose, bool footActions, bool canGoBack) const;
    Q_INVOKABLE bool isHeadlineTitle(bool compact, bool inSheet, bool customTitle, bool isMobile, bool canGoBack) const;
    Q_INVOKABLE double appBarLeadingWidth(bool compact) const;
    Q_INVOKABLE double edgeInset(bool compact) const;
};

} // namespace tovrin
