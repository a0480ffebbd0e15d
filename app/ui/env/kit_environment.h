#pragma once

#include "models/theme_props.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

class ProviderContainer;
class ProviderValue;

/// The factor a text scale applies: the user's scale clamped to 0.8..1.4
/// when enabled, else 1.
[[nodiscard]] double textScaleFactor(const TextScale &scale);

/// @brief What the kit reads of the running application: the text scale and
/// whether the mobile layout is active (`KitEnvironment.isMobileView`).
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
    [[nodiscard]] bool isMobileView() const { return isMobileView_; }
    void setMobileView(bool mobile);
    /// Follows isMobileViewProvider of the container from now on.
    void followMobileView(ProviderContainer &container);
    /// Stops following; call before the followed container goes.
    void stopFollowingMobileView();

signals:
    void textScaleChanged();
    void isMobileViewChanged();

private:
    KitEnvironment() = default;
    double textScale_ = 1.0;
    bool isMobileView_ = false;
    ProviderValue *mobileView_ = nullptr;
};

} // namespace tovrin
