#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace tovrin {

/// @brief The desktop's text size and its wish for less motion, from the
/// settings portal, followed while the application runs.
///
/// GNOME's "text-scaling-factor" and "enable-animations" (namespace
/// "org.gnome.desktop.interface") and KDE's "AnimationDurationFactor"
/// ("org.kde.kdeglobals.KDE") come through the portal on either desktop.
/// Unknown values read as the defaults: a text scale of 1 and motion on.
/// UI thread only.
class DesktopSettings : public QObject {
    Q_OBJECT
public:
    static constexpr auto gnomeInterface = "org.gnome.desktop.interface";
    static constexpr auto kdeGlobals = "org.kde.kdeglobals.KDE";

    /// Reads the portal on `bus` at once, then follows its changes.
    explicit DesktopSettings(QDBusConnection bus, QObject *parent = nullptr);
    ~DesktopSettings() override;

    [[nodiscard]] double textScale() const;
    [[nodiscard]] bool reducedMotion() const;

    /// The process's own, made on the session bus at the first call.
    static DesktopSettings &instance();

signals:
    void textScaleChanged(double factor);
    void reducedMotionChanged(bool reduced);

private slots:
    void settingChanged(const QString &space, const QString &key, const QDBusVariant &value);

private:
    void read(const QString &space, const QString &key);
    void apply(const QString &space, const QString &key, const QVariant &value);

    QDBusConnection bus_;
    std::optional<double> textScalingFactor_;
    std::optional<bool> enableAnimations_;
    std::optional<double> animationDurationFactor_;
};

class ThemeManager;

/// Makes the theme's platform text scale follow the desktop's, for as long
/// as the manager lives.
void followDesktopTextScale(ThemeManager &theme, DesktopSettings &settings);

/// Makes the kit's motion follow the desktop, unless the environment's
/// TOVRIN_REDUCED_MOTION decides it.
void followDesktopMotion(DesktopSettings &settings);

} // namespace tovrin
