#pragma once

#include "enum/enum.h"
#include "state/provider_container.h"
#include "ui/liquid_glass/liquid_glass_style.h"
#include "ui/view/view_metrics.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace tovrin {

/// The top inset screens lay out with: 20 when the reported one covers
/// more than 30 % of the view's height (a misreported inset would push
/// every page down), else the reported one.
[[nodiscard]] double appMediaTopInset(double topInset, double viewHeight);

/// Glass as a glass mode asks for it: on for every mode but none, at ultra
/// quality only for ultra.
struct LiquidGlassSetting {
    bool enabled = false;
    LiquidGlassQuality quality = LiquidGlassQuality::standard;

    bool operator==(const LiquidGlassSetting &) const = default;
};
[[nodiscard]] LiquidGlassSetting liquidGlassSettingOf(LiquidGlassMode mode);

/// @brief Publishes what screens lay themselves out and paint from, for as
/// long as it lives: the effective text scale (with the global state's text
/// metrics and the kit's environment), the view (size, layout, the system
/// version the window controls' room depends on) and the glass mode. The
/// QML layer AppThemeScopes hands them to the kit's scopes and reports the
/// view's size back.
///
/// Made in C++ with a container, or in QML, where it follows the engine's
/// container once complete. UI thread only.
class ThemeManager : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(double textScale READ textScale NOTIFY textScaleChanged)
    Q_PROPERTY(QSizeF viewSize READ viewSize NOTIFY viewChanged)
    Q_PROPERTY(bool isMobile READ isMobile NOTIFY viewChanged)
    Q_PROPERTY(int osMajorVersion READ osMajorVersion NOTIFY viewChanged)
    Q_PROPERTY(int glassMode READ glassMode NOTIFY glassChanged)
    Q_PROPERTY(bool glassEnabled READ glassEnabled NOTIFY glassChanged)
    /// The platform's own text scale, used while the user's is off: the
    /// desktop's (followDesktopTextScale), 1 where none is known.
    Q_PROPERTY(double platformTextScale READ platformTextScale WRITE setPlatformTextScale NOTIFY textScaleChanged)

public:
    explicit ThemeManager(QObject *parent = nullptr);
    /// Follows the container, which must outlive the manager.
    explicit ThemeManager(ProviderContainer &container, QObject *parent = nullptr);
    ~ThemeManager() override;
    ThemeManager(const ThemeManager &) = delete;
    ThemeManager &operator=(const ThemeManager &) = delete;

    void classBegin() override { }
    void componentComplete() override;

    [[nodiscard]] double textScale() const { return textScale_; }
    [[nodiscard]] QSizeF viewSize() const { return viewSize_; }
    [[nodiscard]] bool isMobile() const { return isMobile_; }
    [[nodiscard]] int osMajorVersion() const { return osMajorVersion_; }
    [[nodiscard]] int glassMode() const { return static_cast<int>(glassMode_); }
    [[nodiscard]] bool glassEnabled() const { return liquidGlassSettingOf(glassMode_).enabled; }
    [[nodiscard]] double platformTextScale() const { return platformTextScale_; }
    void setPlatformTextScale(double factor);

    /// The layout's size, stored as the view size after the next frame.
    Q_INVOKABLE void reportViewSize(QSizeF size);

signals:
    void textScaleChanged();
    void viewChanged();
    void glassChanged();

private:
    void follow(ProviderContainer &container);
    void updateTextScale();
    void updateView();
    void updateGlass();

    ProviderContainer *container_ = nullptr;
    std::vector<ProviderSubscription> subscriptions_;
    double platformTextScale_ = 1.0;
    double textScale_ = 1.0;
    QSizeF viewSize_;
    bool isMobile_ = false;
    int osMajorVersion_ = 0;
    LiquidGlassMode glassMode_ = LiquidGlassMode::none;
};

/// @brief Keeps the top inset of a ViewMetrics (`target`) sane: the inset
/// the surroundings report, corrected against the target's own height by
/// appMediaTopInset, as its view padding and padding.
class AppMediaQuery : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(double reportedTopInset READ reportedTopInset WRITE setReportedTopInset NOTIFY reportedTopInsetChanged)

public:
    using QObject::QObject;

    [[nodiscard]] QQuickItem *target() const { return target_; }
    void setTarget(QQuickItem *target);
    [[nodiscard]] double reportedTopInset() const { return reportedTopInset_; }
    void setReportedTopInset(double inset);

signals:
    void targetChanged();
    void reportedTopInsetChanged();

private:
    void update();

    QPointer<ViewMetrics> target_;
    QMetaObject::Connection height_;
    double reportedTopInset_ = 0;
};

} // namespace tovrin
