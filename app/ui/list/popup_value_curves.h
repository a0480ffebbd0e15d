#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

/// @brief How a popup value's texts cross: `PopupValueCurves.incoming(t)`
/// and `.outgoing(t)` give a text's opacity at its run's linear value t
/// (the outgoing text's run reverses from where it stood), and `blur` the
/// Gaussian sigma of a text at that opacity.
class PopupValueCurves : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    /// Ease-out over 0.3..1 of the run.
    Q_INVOKABLE static double incoming(double t);
    /// Ease-in over 0.6..1 of the run.
    Q_INVOKABLE static double outgoing(double t);
    /// (1 − opacity) × 4, and 0 once that is not above 0.
    Q_INVOKABLE static double blur(double opacity);
};

} // namespace tovrin
