#pragma once

#include "plugins/window/window_caption_controller.h"
#include "state/provider_container.h"

#include <QColor>
#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace tovrin {

/// @brief The compact layout's own title bar as QML sees it: whether it is
/// shown (from macOS 11 on, in the mobile layout only), its look, and the
/// window drag and maximise toggle it starts.
///
/// Reads the engine's container and the process's window channel client
/// when QML has set it up.
class WindowHeader : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool translucent READ translucent NOTIFY changed)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(double barHeight READ barHeight CONSTANT)
    Q_PROPERTY(QColor fill READ fill NOTIFY changed)
    Q_PROPERTY(QColor chromeFill READ chromeFill NOTIFY changed)
    Q_PROPERTY(QColor dividerColor READ dividerColor NOTIFY changed)
    Q_PROPERTY(double dividerWidth READ dividerWidth NOTIFY changed)

public:
    static constexpr double height = 28;

    explicit WindowHeader(QObject *parent = nullptr);
    ~WindowHeader() override;

    void classBegin() override { }
    void componentComplete() override;

    [[nodiscard]] bool shown() const { return shown_; }
    [[nodiscard]] bool translucent() const { return translucent_; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] double barHeight() const { return height; }
    [[nodiscard]] QColor fill() const;
    [[nodiscard]] QColor chromeFill() const;
    [[nodiscard]] QColor dividerColor() const;
    [[nodiscard]] double dividerWidth() const { return 1; }

    /// The user starts moving the window by dragging the bar.
    Q_INVOKABLE void startDragging() const;
    Q_INVOKABLE void toggleMaximized() const;

    [[nodiscard]] WindowCaptionController *caption() const { return caption_.get(); }

signals:
    void changed();

private:
    void follow(ProviderContainer &container);
    void update();

    ProviderContainer *container_ = nullptr;
    std::unique_ptr<WindowCaptionController> caption_;
    std::vector<ProviderSubscription> subscriptions_;
    bool shown_ = false;
    bool translucent_ = false;
};

} // namespace tovrin
