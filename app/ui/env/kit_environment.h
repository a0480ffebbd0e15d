#pragma once

#include "models/theme_props.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

/// The factor text is scaled by: the user's scale when enabled, else the
/// platform's, clamped to 0.8..1.4 either way.
[[nodiscard]] double textScaleFactor(const TextScale &scale, double platformFactor = 1.0);

/// @brief What the kit reads of the running application: the text scale and
/// whether the mobile layout is active (`KitEnvironment.isMobileView`). The
/// application's theme manager keeps both in step with its state.
class KitEnvironment : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double textScale READ textScale NOTIFY textScaleChanged)
    Q_PROPERTY(bool isMobileView READ isMobileView NOTIFY isMobileViewChanged)

public:
    static KitEnvironment &instance();
    static KitEnvironment *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] double textScale() const { return textScale_; }
    void setTextScale(const TextScale &scale);
    void setTextScaleFactor(double factor);
    [[nodiscard]] bool isMobileView() const { return isMobileView_; }
    void setMobileView(bool mobile);

signals:
    void textScaleChanged();
    void isMobileViewChanged();

private:
    KitEnvironment() = default;
    double textScale_ = 1.0;
    bool isMobileView_ = false;
};

} // namespace tovrin
