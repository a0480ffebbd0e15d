#pragma once

#include "ui/popup/common_popup_route.h"
#include "ui/popup/popup_press_recognizer.h"

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QRectF>
#include <QSharedPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QPointerEvent;
class QQuickItemGrabResult;

namespace tovrin {

class PopupSourceImage;

/// @brief The logic of QML `CommonPopupBox`: a button (made from `target`)
/// that opens a popup of `content` the moment it is pressed, grown out of a
/// picture of the button while the button itself is hidden. The press that
/// opened it carries on into the popup: sliding onto an entry and letting go
/// chooses it, letting go in place leaves the popup open for a tap.
///
/// Inside a scrollable the press waits 100 ms (or for its release) before it
/// opens anything, and a press that travels its slop first is left to the
/// scroll. Once a press is the box's, the box keeps its grab, so neither the
/// list nor the page's drag-back takes it.
class CommonPopupBoxState : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    /// The button; it calls the box's `open()` from its own activation.
    Q_PROPERTY(QQmlComponent *target READ target WRITE setTarget NOTIFY targetChanged)
    /// The popup's content (a CommonPopupMenu).
    Q_PROPERTY(QQmlComponent *content READ content WRITE setContent NOTIFY contentChanged)
    /// `PopupPlacement`: 0 over the anchor's end (the default), 1 below a point.
    Q_PROPERTY(int placement READ placement WRITE setPlacement NOTIFY placementChanged)
    Q_PROPERTY(QQuickItem *targetItem READ targetItem NOTIFY targetItemChanged)
    /// While set the button is not drawn: the popup draws its picture.
    Q_PROPERTY(bool hidden READ hidden NOTIFY hiddenChanged)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)

public:
    /// The wait before a press inside a scrollable opens the popup.
    static constexpr int scrollableDelayMs = 100;

    explicit CommonPopupBoxState(QQuickItem *parent = nullptr);
    ~CommonPopupBoxState() override;
    CommonPopupBoxState(const CommonPopupBoxState &) = delete;
    CommonPopupBoxState &operator=(const CommonPopupBoxState &) = delete;

    [[nodiscard]] QQmlComponent *target() const { return target_; }
    void setTarget(QQmlComponent *target);
    [[nodiscard]] QQmlComponent *content() const { return content_; }
    void setContent(QQmlComponent *content);
    [[nodiscard]] int placement() const { return placement_; }
    void setPlacement(int placement);
    [[nodiscard]] QQuickItem *targetItem() const { return targetItem_; }
    [[nodiscard]] bool hidden() const { return hidden_; }
    [[nodiscard]] bool isOpen() const { return route_ != nullptr; }
    [[nodiscard]] CommonPopupRoute *route() const;
    [[nodiscard]] bool moved() const { return moved_; }
    [[nodiscard]] const PopupPressRecognizer &recognizer() const { return *recognizer_; }

    /// Opens the popup unless one is open.
    Q_INVOKABLE void open();

    /// Whether the first button below the box is enabled.
    [[nodiscard]] bool targetEnabled() const;
    /// The colour the popup's card starts from.
    [[nodiscard]] QColor sourceColor() const;

signals:
    void targetChanged();
    void targetItemChanged();
    void contentChanged();
    void placementChanged();
    void hiddenChanged();
    void isOpenChanged();

protected:
    void componentComplete() override;
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void touchEvent(QTouchEvent *event) override;
    void touchUngrabEvent() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void buildTarget();
    void layoutTarget();
    void setHidden(bool hidden);
    [[nodiscard]] bool canOpen() const;
    [[nodiscard]] bool insideScrollable() const;
    [[nodiscard]] std::optional<QRectF> sourceRect() const;
    /// Whether the event is a press the box took.
    bool followPress(QPointerEvent *event);
    void followPointer(QPointerEvent *event);
    void handlePress(const PopupPointer &down);
    void handlePointerMove(const PopupPointer &point);
    void handlePointerUp(const PopupPointer &point);
    void handlePressCancel();
    void captureSource(const QPointer<CommonPopupRoute> &route);
    void keepGrab(bool keep);

    QPointer<QQmlComponent> target_;
    QPointer<QQmlComponent> content_;
    int placement_ = 0;
    bool complete_ = false;
    QQuickItem *boundary_;
    QPointer<QQuickItem> targetItem_;
    PopupPressRecognizer *recognizer_;
    bool hidden_ = false;
    QPointer<CommonPopupRoute> route_;
    std::optional<PopupPointer> active_;
    bool moved_ = false;
    QSharedPointer<QQuickItemGrabResult> grab_;
};

} // namespace tovrin
