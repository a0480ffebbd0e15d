#pragma once

#include <QMouseEvent>
#include <QQuickItem>
#include <QTouchEvent>

namespace tovrin {

/// @brief Takes every pointer press over it, so nothing below reacts: a
/// leaving page, or a page that has not begun to show.
class InputBlock : public QQuickItem {
public:
    explicit InputBlock(QQuickItem *parent)
        : QQuickItem(parent)
    {
        setParentItem(parent);
        setAcceptedMouseButtons(Qt::AllButtons);
        setAcceptTouchEvents(true);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void touchEvent(QTouchEvent *event) override { event->accept(); }
};

} // namespace tovrin
