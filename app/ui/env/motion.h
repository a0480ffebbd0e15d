#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

/// @brief The platform's wish for no animations, and the durations that
/// follow it: `Motion.duration(300)` is 0 while motion is reduced.
///
/// On Linux the shell follows the desktop's setting (GNOME's
/// "enable-animations", KDE's animation speed) through setReducedMotion;
/// the environment variable TOVRIN_REDUCED_MOTION, when set, decides
/// instead (1: reduced), for the whole run.
class Motion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool reducedMotion READ reducedMotion WRITE setReducedMotion NOTIFY reducedMotionChanged)

public:
    static Motion &instance();
    static Motion *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] bool reducedMotion() const { return reduced_; }
    /// Whether TOVRIN_REDUCED_MOTION is set, so the desktop is not followed.
    [[nodiscard]] static bool setFromEnvironment();
    void setReducedMotion(bool reduced);

    /// The duration, or 0 under reduced motion. QML bindings that call it
    /// also read `reducedMotion`, so they follow the switch.
    Q_INVOKABLE int duration(int milliseconds) const { return reduced_ ? 0 : milliseconds; }

signals:
    void reducedMotionChanged();

private:
    Motion();
    bool reduced_ = false;
};

/// The duration, or zero when the platform asks for no animations.
[[nodiscard]] inline int motionDuration(int milliseconds)
{
    return Motion::instance().duration(milliseconds);
}

} // namespace tovrin
