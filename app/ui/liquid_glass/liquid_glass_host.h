#pragma once

// The glass host: once per frame, before the scene is synchronised, it finds
// every glass pane below it, places a capture of the backdrop behind each
// (a ShaderEffectSource of the host's content over the pane's area, at the
// placement's resolution) and hands each pane its capture and the numbers
// to sample it. Panes outside every host, and panes of a disabled host,
// show their frost.

#include "ui/liquid_glass/glass_capture.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <optional>

namespace tovrin {

class LiquidGlass;

class LiquidGlassHost : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QQuickItem *content READ content WRITE setContent NOTIFY contentChanged)

public:
    explicit LiquidGlassHost(QQuickItem *parent = nullptr);
    ~LiquidGlassHost() override;

    /// Whether the host captures (glass mode not none). Not the item's
    /// `enabled`, which would also cut the content off from input.
    [[nodiscard]] bool active() const { return active_; }
    void setActive(bool active);
    /// What panes show behind them: this item, else the host's first child.
    [[nodiscard]] QQuickItem *content() const;
    void setContent(QQuickItem *content);

    /// One capture pass (run by the window before each sync).
    void runPass();
    /// The panes below the host in paint order.
    [[nodiscard]] std::vector<LiquidGlass *> gather() const;

signals:
    void activeChanged();
    void contentChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    struct Captures {
        QPointer<QQuickItem> nearSource;
        QPointer<QQuickItem> farSource;
        std::optional<GlassPlacement> placement;
        QRectF nearRect;
        QRectF farRect;
    };

    void release();
    QQuickItem *captureItem(QPointer<QQuickItem> &slot);
    void aim(QQuickItem *capture, const QRectF &hostRect, QSize pixels);

    bool active_ = true;
    QPointer<QQuickItem> content_;
    QPointer<QQuickWindow> window_;
    QMetaObject::Connection frameConnection_;
    std::map<LiquidGlass *, Captures> captures_;
    std::map<LiquidGlass *, QPointer<LiquidGlass>> known_;
};

} // namespace tovrin
