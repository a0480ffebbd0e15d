#pragma once

#include "ui/button/tonal_button_theme.h"

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QPointerEvent;

namespace tovrin {

/// @brief Watches the presses on a glass button group without taking them
/// from its buttons: `pressed` holds while the primary-button press that
/// took it lasts, whatever other fingers do meanwhile.
class TonalPressTracker : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool pressed READ pressed NOTIFY pressedChanged)

public:
    explicit TonalPressTracker(QQuickItem *parent = nullptr);

    [[nodiscard]] bool pressed() const { return pointer_.pressed(); }

signals:
    void pressedChanged();

protected:
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void touchEvent(QTouchEvent *event) override;
    void mouseUngrabEvent() override;
    void touchUngrabEvent() override;

private:
    void observe(QEvent *event);

    PressedPointer pointer_;
};

} // namespace tovrin
