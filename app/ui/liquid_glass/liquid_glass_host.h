#pragma once

// The glass host: once per frame, before the scene is synchronised, it finds
// every glass pane below it, places a capture of the backdrop behind each
// (a ShaderEffectSource of the pane's backdrop over the pane's area, at the
// placement's resolution), blurs into atlases the samples the glass shader
// cannot blur alone from their captures (where it runs), and hands each pane
// its texture and the numbers to sample it. The window's outermost active
// host also takes the panes that lie outside every host (popups in the
// window's overlay). A pane belongs to the nearest active host above it; a
// pane with none (below inactive hosts only, or outside every host of a
// window without an active one) shows its frost.

#include "ui/liquid_glass/glass_capture.h"
#include "ui/liquid_glass/liquid_glass_pane.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <optional>
#include <vector>

namespace tovrin {

class LiquidGlass;

/// `LiquidGlassHost.backdrop`: what the panes at and below the declaring
/// item capture behind them (the nearest declaration counts), so a
/// component declares it once for the panes inside it.
class LiquidGlassHostAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QQuickItem *backdrop READ backdrop WRITE setBackdrop NOTIFY backdropChanged)

public:
    explicit LiquidGlassHostAttached(QObject *attachee);

    [[nodiscard]] QQuickItem *backdrop() const { return backdrop_; }
    void setBackdrop(QQuickItem *backdrop);

signals:
    void backdropChanged();

private:
    QPointer<QQuickItem> backdrop_;
};

class LiquidGlassHost : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(tovrin::LiquidGlassHostAttached)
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

    /// The backdrop a pane captures: the nearest declaration on the pane or
    /// its ancestors up to the host, else the host's content.
    [[nodiscard]] QQuickItem *backdropOf(const LiquidGlass *pane) const;
    /// The host that takes the window's panes outside every host: the
    /// first, in paint order, of its active hosts with no host above them.
    [[nodiscard]] static LiquidGlassHost *overlayHostOf(QQuickWindow *window);

    /// One capture pass (run by the window before each sync).
    void runPass();
    /// The panes below the host in paint order (through inactive hosts,
    /// not into active ones), then, for the window's
    /// overlay host, the window's panes outside every host (painted above).
    [[nodiscard]] std::vector<LiquidGlass *> gather() const;
    /// The sizes of the blur atlases the last pass laid out (none without
    /// the glass shader).
    [[nodiscard]] const std::vector<QSize> &atlasSizes() const { return atlasSizes_; }

    static LiquidGlassHostAttached *qmlAttachedProperties(QObject *object);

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

    /// One atlas's horizontal blur pass: a texture rendered from
    /// ShaderEffect steps, one per sample at its slot.
    struct AtlasBlur {
        QPointer<QQuickItem> root;
        std::vector<QPointer<QQuickItem>> steps;
    };
    /// Where a blurred sample is read from: its pane's capture, the
    /// sample's texels there and the capture's pixel size.
    struct SampleRead {
        QQuickItem *capture = nullptr;
        QRect texels;
        QSize pixels;
    };
    /// A pane placed in a pass where the shader blurs, published once the
    /// atlases are laid out.
    struct BlurredPane {
        LiquidGlass *pane = nullptr;
        std::size_t nearSample = 0;
        std::optional<std::size_t> farSample;
    };

    void release();
    QQuickItem *internalItem(const char *qml, QQuickItem *parent);
    QQuickItem *captureItem(QPointer<QQuickItem> &slot);
    void aim(QQuickItem *capture, QQuickItem *backdrop, const QRectF &hostRect, QSize pixels);
    void logSelfCapture();
    /// Blurs the pass's samples atlas by atlas and hands the panes their atlases.
    void publishBlurred(int generation, double r, std::vector<GlassSample> &samples,
        const std::vector<SampleRead> &reads, const std::vector<BlurredPane> &blurred);
    AtlasBlur &atlasBlur(std::size_t index);
    /// Hands a pane its capture, asking for a repaint only when it changed.
    static void handOver(LiquidGlass *pane, int generation, LiquidGlassPane::Capture capture);
    void dropAtlases(std::size_t keep = 0);

    bool active_ = true;
    bool loggedSelfCapture_ = false;
    QPointer<QQuickItem> content_;
    QPointer<QQuickWindow> window_;
    QMetaObject::Connection frameConnection_;
    std::map<LiquidGlass *, Captures> captures_;
    std::map<LiquidGlass *, QPointer<LiquidGlass>> known_;
    std::vector<AtlasBlur> atlases_;
    std::vector<QSize> atlasSizes_;
};

} // namespace tovrin
