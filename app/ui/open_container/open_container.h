#pragma once

#include "ui/navigator/page_route.h"

#include <QColor>
#include <QJSValue>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;
class QSGNode;

namespace tovrin {

class ModalBarrier;
class OpenContainerRoute;

/// @brief Draws an open container's route: settled, the page whole on the
/// settled colour; in transition, a rectangle growing from the closed
/// element's rectangle to the whole box, filled with the closed colour
/// turning to the open one, and clipped to it the closed element (scaled
/// by the rectangle's width over its own) under the page, which fades in.
///
/// Input reaches only the page, and only inside the rectangle once the
/// page has begun to show.
class ContainerTransition : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QRectF currentRect READ currentRect NOTIFY updated)
    Q_PROPERTY(double fade READ fade NOTIFY updated)

public:
    explicit ContainerTransition(OpenContainerRoute *route, QQuickItem *parent);

    /// Where the page goes.
    [[nodiscard]] QQuickItem *openSlot() const { return open_; }
    /// Where the closed element goes while it is in the route.
    [[nodiscard]] QQuickItem *closedSlot() const { return closed_; }
    /// The rectangle drawn now; the whole box while settled.
    [[nodiscard]] QRectF currentRect() const;
    [[nodiscard]] double fade() const;
    void setColors(const QColor &closed, const QColor &open, const QColor &settled);
    /// Follows the route's values: call on every tick and status change.
    void refresh();

signals:
    void updated();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QPointer<OpenContainerRoute> route_;
    QQuickItem *clip_;
    QQuickItem *closed_;
    QQuickItem *open_;
    QQuickItem *pageBlock_;
    QColor closedColor_;
    QColor openColor_;
    QColor settledColor_;
};

/// @brief The route of an open container: a page (KeyboardInsetHold, route
/// scope, drag-back, a start one frame late) that grows out of an element
/// of the page below over 300 ms and shrinks back into it.
///
/// The element (`closedContent`) is one live item: while the route draws
/// it, it is moved into the route and its place (`hideable`) keeps its
/// size; it comes back when the route is dismissed, at a drag-back's start
/// and when the route goes. The rectangle it shrinks into is measured
/// again one frame after the pop, so a scrolled list is followed; an
/// element that left the scene keeps its last rectangle.
class OpenContainerRoute : public tovrin::PageRoute {
    Q_OBJECT
    Q_PROPERTY(bool captured READ captured NOTIFY closedChanged)
    Q_PROPERTY(QRectF closedRect READ closedRect NOTIFY closedChanged)

public:
    OpenContainerRoute(QQuickItem *hideable, QQuickItem *closedContent, PageSpec page, QObject *parent = nullptr);
    ~OpenContainerRoute() override;
    OpenContainerRoute(const OpenContainerRoute &) = delete;
    OpenContainerRoute &operator=(const OpenContainerRoute &) = delete;

    [[nodiscard]] bool captured() const { return captured_; }
    /// In the navigator's coordinates; empty before the first measurement.
    [[nodiscard]] QRectF closedRect() const { return closedRect_.value_or(QRectF()); }
    [[nodiscard]] std::optional<QRectF> knownClosedRect() const { return closedRect_; }
    [[nodiscard]] ContainerTransition *containerTransition() const { return transition_; }

    [[nodiscard]] bool transitionWasInterrupted() const;
    [[nodiscard]] bool closing() const;
    [[nodiscard]] double progress() const;
    [[nodiscard]] bool settled() const;
    [[nodiscard]] double fade() const;

    void didPush() override;
    bool didPop(const QVariant &result) override;
    void dispose() override;

signals:
    void closedChanged();

protected:
    void buildContent(QQuickItem *layer) override;
    void updateTransition() override;

private:
    void followStatus();
    void takeMeasurements();
    void returnClosedChild();
    void hideClosedContent(bool hidden);

    QPointer<QQuickItem> hideable_;
    QPointer<QQuickItem> content_;
    QPointer<ContainerTransition> transition_;
    QPointer<ModalBarrier> barrier_;
    std::optional<QRectF> closedRect_;
    bool captured_ = false;
    bool hidden_ = false;
    std::optional<AnimationStatus> older_;
    std::optional<AnimationStatus> newer_;
    // Where the element sat in its place, to put it back there.
    QPointF contentPosition_;
    QPointer<QQuickItem> contentNext_;
};

/// Opens `page` from the element: a container route on the nearest
/// navigator of `hideable`, `onClosed(result)` once it has closed (null
/// without a result). Null when there is no navigator.
OpenContainerRoute *openContainer(QQuickItem *hideable, QQuickItem *closedContent, PageSpec page,
    std::function<void(const QVariant &)> onClosed = {});

/// @brief A piece of content that opens into a page with the container
/// transform. `closed` is built once, as the item's content (its
/// `openContainer` property, when it has one, is a function that opens
/// the page); `open` is the page (its `closeContainer` property, when it
/// has one, is a function that closes it with a value); `closed(result)`
/// follows every close.
class OpenContainer : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQmlComponent *closedBuilder READ closedBuilder WRITE setClosedBuilder NOTIFY buildersChanged)
    Q_PROPERTY(QQmlComponent *openBuilder READ openBuilder WRITE setOpenBuilder NOTIFY buildersChanged)
    Q_PROPERTY(QQuickItem *closedContent READ closedContent NOTIFY closedContentChanged)

public:
    explicit OpenContainer(QQuickItem *parent = nullptr);

    [[nodiscard]] QQmlComponent *closedBuilder() const { return closedBuilder_; }
    void setClosedBuilder(QQmlComponent *builder);
    [[nodiscard]] QQmlComponent *openBuilder() const { return openBuilder_; }
    void setOpenBuilder(QQmlComponent *builder);
    [[nodiscard]] QQuickItem *closedContent() const { return content_; }

    Q_INVOKABLE void openContainer();

signals:
    void buildersChanged();
    void closedContentChanged();
    void closed(const QVariant &result);

protected:
    void componentComplete() override;

private:
    void buildClosed();

    QPointer<QQmlComponent> closedBuilder_;
    QPointer<QQmlComponent> openBuilder_;
    QPointer<QQuickItem> content_;
};

/// @brief Open containers for QML callers without an OpenContainer (the
/// kit's rows): `OpenContainers.open(element, content, page, done)` opens
/// `page` from `element`, moving its `content` into the route, and calls
/// `done(result)` once it has closed (undefined without a result);
/// `OpenContainers.close(page, result)` closes the container route that
/// holds `page`.
class OpenContainers : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static OpenContainers *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE static void open(QQuickItem *hideable, QQuickItem *content, QQmlComponent *page, const QJSValue &done);
    Q_INVOKABLE static bool close(QQuickItem *page, const QVariant &result);
};

} // namespace tovrin
