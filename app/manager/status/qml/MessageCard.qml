pragma ComponentBehavior: Bound

import QtQuick
import Tovrin.Ui
import Tovrin.Manager

// One notification: a raised card in its level's colours. Dragged sideways
// it follows the pointer and fades; a fling in the direction it is already
// displaced, or a displacement of 35 % of its width, dismisses it, else it
// springs back. A drag holds every card's timer.
Item {
    id: card

    required property StatusManagerState messages
    required property string messageId
    required property string text
    required property int level
    required property string actionLabel
    required property bool hasAction
    property real maxWidth: 500
    property real dragWidth: 0
    property bool dismissing: false

    objectName: "messageCard"
    implicitWidth: Math.min(maxWidth, content.implicitWidth + 32)
    implicitHeight: Math.max(52, content.implicitHeight + 24)
    width: implicitWidth
    height: implicitHeight

    function release(velocity) {
        if (dismissing)
            return;
        const offset = swipe.offset;
        if (StatusCardStyle.swipeDismisses(offset, dragWidth, velocity)) {
            dismissing = true;
            offsetRun.stop();
            offsetRun.easing.type = Easing.OutQuad;
            offsetRun.to = (offset < 0 ? -1 : 1) * Math.max(dragWidth, Math.abs(offset));
            offsetRun.duration = Motion.duration(200);
            offsetRun.start();
            return;
        }
        messages.setDragging(messageId, false);
        offsetRun.stop();
        offsetRun.easing.type = Easing.BezierSpline;
        offsetRun.easing.bezierCurve = [0.05, 0.7, 0.1, 1, 1, 1];
        offsetRun.to = 0;
        offsetRun.duration = Motion.duration(300);
        offsetRun.start();
    }

    NumberAnimation {
        id: offsetRun
        target: swipe
        property: "offset"
        onFinished: {
            if (card.dismissing)
                card.messages.cancelMessage(card.messageId, true);
        }
    }

    MessageSwipeArea {
        id: swipe
        objectName: "messageSwipe"
        width: card.width
        height: card.height
        x: offset
        opacity: 1 - Math.min(1, Math.abs(offset) / Math.max(1, card.width))
        enabled: !card.dismissing

        onDragStarted: {
            card.dragWidth = card.width;
            offsetRun.stop();
            card.messages.setDragging(card.messageId, true);
        }
        onReleased: velocity => card.release(velocity)

        // Elevation 3: a soft shadow in the scheme's shadow colour at 60 %.
        Repeater {
            model: 3
            ShapeBox {
                required property int index
                x: -index
                y: 1 + index
                width: card.width + 2 * index
                height: card.height + index
                topRadius: 20 + index
                bottomRadius: 20 + index
                color: Qt.rgba(Theme.colors.shadow.r, Theme.colors.shadow.g, Theme.colors.shadow.b, 0.6 * [0.14, 0.08, 0.04][index])
            }
        }

        ShapeBox {
            objectName: "messageBackground"
            anchors.fill: parent
            topRadius: 20
            bottomRadius: 20
            color: StatusCardStyle.containerColors[card.level]

            Behavior on color {
                ColorAnimation {
                    duration: Motion.duration(200)
                }
            }
        }

        SurfaceScope {
            anchors.fill: parent
            level: Theme.dark ? SurfaceLevel.Block : SurfaceLevel.Card

            MessageContent {
                id: content
                anchors.verticalCenter: parent.verticalCenter
                x: 16
                width: card.width - 32
                text: card.text
                level: card.level
                actionLabel: card.actionLabel
                hasAction: card.hasAction
                onActed: card.messages.triggerAction(card.messageId)
            }
        }
    }
}
