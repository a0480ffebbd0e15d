#pragma once

#include "ui/view/view_metrics.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tovrin {

class Route;
class ScopeTracker;

/// @brief Keeps a page that is not in front from jumping when the keyboard
/// or the bottom insets change because of another page or sheet.
///
/// It gives its children the view metrics above it, except that while its
/// page's route is not current (or its PageActivityScope says inactive) the
/// bottom view padding and keyboard inset are held: an increase is not
/// passed down, a decrease is and becomes the held value. Focus moving
/// inside lets go at once: a page with the focus follows the live values.
class KeyboardInsetHold : public tovrin::ViewMetrics {
    Q_OBJECT
    QML_ELEMENT

public:
    /// (view padding bottom, view insets bottom).
    struct Bottom {
        double padding = 0;
        double insets = 0;
        bool operator==(const Bottom &) const = default;
    };

    explicit KeyboardInsetHold(QQuickItem *parent = nullptr);

    [[nodiscard]] std::optional<Bottom> held() const { return held_; }

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void rebuild();
    void followRoute();
    void followWindow();
    [[nodiscard]] std::optional<Bottom> nextHeld(Bottom current, bool focusInside, bool active) const;

    ViewMetricsAttached *above_ = nullptr;
    ScopeTracker *routeTracker_ = nullptr;
    QPointer<Route> route_;
    QMetaObject::Connection routeConnection_;
    QMetaObject::Connection focusConnection_;
    std::optional<Bottom> held_;
    Bottom last_;
};

} // namespace tovrin
