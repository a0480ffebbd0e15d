#pragma once

#include "ui/navigator/route.h"
#include "ui/popup/popup_layout.h"
#include "ui/popup/popup_morph.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

namespace tovrin {

class CommonPopupRoute;

/// @brief A picture of the popup's anchor that a capture fills later: the
/// morph draws nothing while it holds none.
class PopupSourceImage : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    [[nodiscard]] const std::optional<QImage> &image() const { return image_; }
    void setImage(const QImage &image);
    void clear();

signals:
    void changed();

private:
    std::optional<QImage> image_;
};

/// @brief The press that opened a popup, carried on into its content: the
/// content fills the slots, the opener feeds them (global positions).
class CarriedPress {
public:
    using PointHandler = std::function<void(QPointF globalPosition)>;

    void setSlide(PointHandler handler) { slide_ = std::move(handler); }
    void setRelease(PointHandler handler) { release_ = std::move(handler); }
    void setCancel(std::function<void()> handler) { cancel_ = std::move(handler); }
    void clear();

    [[nodiscard]] bool hasHandlers() const { return slide_ || release_ || cancel_; }
    void slide(QPointF globalPosition) const;
    void release(QPointF globalPosition) const;
    void cancel() const;

private:
    PointHandler slide_;
    PointHandler release_;
    std::function<void()> cancel_;
};

/// @brief What a popup's content reads of its route: whether the route
/// draws the card under it (the platter), the carried press, and the runner
/// of the picked action. `PopupScope::maybeOf` finds it.
class PopupScope : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(bool platter READ platter NOTIFY platterChanged)

public:
    explicit PopupScope(CommonPopupRoute *route, QQuickItem *parent = nullptr);

    [[nodiscard]] CommonPopupRoute *route() const { return route_; }
    [[nodiscard]] bool platter() const;
    [[nodiscard]] CarriedPress *carriedPress() const;
    /// Runs the picked entry's action as the route allows (see runPicked).
    void runPicked(std::function<void()> action) const;
    /// The content unfolded a sub-menu: the route stops drawing its card.
    Q_INVOKABLE void notifyUnfold() const;

    /// The nearest scope above the item; null outside a popup.
    [[nodiscard]] static PopupScope *maybeOf(const QQuickItem *item);

signals:
    void platterChanged();

private:
    QPointer<CommonPopupRoute> route_;
};

/// @brief The route of every anchored popup: its card grows out of the
/// anchor on springs while the content sharpens from a blur (750 ms), and
/// closes by shrinking and fading towards the anchor (200 ms) or, with a
/// picture of the anchor, by morphing back into it (300 ms).
///
/// Not opaque: the page stays in view. A modal popup takes every tap
/// outside it and closes on it; a non-modal one closes on a press, touch or
/// wheel outside it and lets the event reach what lies below.
class CommonPopupRoute : public tovrin::Route {
    Q_OBJECT
    Q_PROPERTY(bool platter READ platter NOTIFY platterChanged)
    Q_PROPERTY(bool unfolded READ unfolded NOTIFY unfoldedChanged)

public:
    /// The anchor in the navigator's coordinates; none once it is gone.
    using AnchorGetter = std::function<std::optional<QRectF>()>;
    using ContentBuilder = std::function<QQuickItem *(QQuickItem *parent)>;

    struct Options {
        std::optional<QRectF> avoid;
        bool elevated = false;
        bool modal = true;
        QColor sourceColor = Qt::transparent;
        /// The anchor's picture; its presence selects the morph back.
        QPointer<PopupSourceImage> sourceImage;
    };

    CommonPopupRoute(AnchorGetter anchor, QString barrierLabel, ContentBuilder content, PopupPlacement placement,
        Options options, QObject *parent = nullptr);
    CommonPopupRoute(AnchorGetter anchor, QString barrierLabel, ContentBuilder content, PopupPlacement placement,
        QObject *parent = nullptr);
    ~CommonPopupRoute() override;

    [[nodiscard]] bool opaque() const override { return false; }
    [[nodiscard]] PopupPlacement placement() const { return placement_; }
    [[nodiscard]] const Options &options() const { return options_; }
    [[nodiscard]] bool modal() const { return options_.modal; }
    [[nodiscard]] QString barrierLabel() const { return barrierLabel_; }
    [[nodiscard]] bool hasSourceImage() const { return options_.sourceImage != nullptr; }

    [[nodiscard]] bool platter() const { return platter_; }
    [[nodiscard]] bool unfolded() const { return unfolded_; }
    /// Turns the unfolded flag on (it never turns off).
    void setUnfolded();
    [[nodiscard]] CarriedPress *carriedPress() { return &carriedPress_; }
    [[nodiscard]] PopupPin *pin() { return &pin_; }

    /// The anchor the popup is placed by (the last one the getter gave).
    [[nodiscard]] QRectF anchor() const { return anchor_; }
    [[nodiscard]] PopupMorph *morph() const { return morph_; }
    /// The item the builder made, or null.
    [[nodiscard]] QQuickItem *content() const { return content_; }
    /// The modal dismiss layer (null when not modal).
    [[nodiscard]] QQuickItem *dismissLayer() const { return dismissLayer_; }

    /// Runs the picked entry's action: with a picture of the anchor once
    /// the morph back has finished, otherwise at once. Called right after
    /// the route was popped; the action runs once.
    void runPicked(std::function<void()> action);
    /// Pops the route when it is the current one; otherwise nothing.
    void handleDismiss();

    void didPush() override;
    void dispose() override;

signals:
    void platterChanged();
    void unfoldedChanged();

protected:
    AnimationController *createAnimationController() override;
    void buildContent(QQuickItem *layer) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updatePlatter();
    void relayout();
    void scheduleAnchorCheck();
    void checkAnchor();
    void followCurrent();
    [[nodiscard]] QMarginsF insets() const;
    [[nodiscard]] bool isOutsidePopup(QPointF scenePosition) const;

    AnchorGetter anchorGetter_;
    QString barrierLabel_;
    ContentBuilder builder_;
    PopupPlacement placement_;
    Options options_;
    bool platter_ = true;
    bool unfolded_ = false;
    CarriedPress carriedPress_;
    PopupPin pin_;
    QRectF anchor_;
    bool anchorCheckPending_ = false;
    std::function<void()> picked_;
    QPointer<QQuickItem> root_;
    QPointer<QQuickItem> dismissLayer_;
    QPointer<PopupMorph> morph_;
    QPointer<QQuickItem> content_;
    QPointer<QQuickWindow> filteredWindow_;
    std::optional<PopupLayoutDelegate> delegate_;
};

/// Pushes a popup route onto the nearest navigator of `context`; null when
/// there is none.
CommonPopupRoute *showPopup(QQuickItem *context, CommonPopupRoute *route);

} // namespace tovrin
