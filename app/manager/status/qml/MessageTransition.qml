import QtQuick
import Tovrin.Ui
import Tovrin.Manager

// A card's entrance and exit on one controller value: forward in 450 ms,
// back in 300 ms (200 ms when swiped away). The card grows from its top
// edge, settles from 94 % scale and 16 pixels lower, and fades; a hidden card
// takes no pointer and is removed once its exit has played.
Item {
    id: transition

    property bool visibleFlag: true
    property bool swipedFlag: false
    default property alias content: holder.data
    property real progress: 0
    property bool reversing: false
    readonly property real sizeValue: StatusCardStyle.size(progress, reversing, swipedFlag)
    readonly property real opacityValue: StatusCardStyle.opacity(progress, reversing)
    readonly property real settleValue: StatusCardStyle.settle(progress, reversing, swipedFlag)

    signal removed

    // The gap below a card folds away with it.
    implicitHeight: (holder.childrenRect.height + 8) * sizeValue
    height: implicitHeight
    clip: true
    enabled: visibleFlag

    function runForward() {
        reversing = false;
        run.stop();
        run.to = 1;
        run.duration = Motion.duration(450) * (1 - progress);
        run.start();
    }

    function runReverse() {
        reversing = true;
        run.stop();
        run.to = 0;
        run.duration = Motion.duration(swipedFlag ? 200 : 300) * progress;
        run.start();
    }

    onVisibleFlagChanged: visibleFlag ? runForward() : runReverse()

    Component.onCompleted: {
        if (visibleFlag)
            runForward();
        else
            Qt.callLater(() => {
                if (!transition.visibleFlag)
                    transition.removed();
            });
    }

    NumberAnimation {
        id: run
        target: transition
        property: "progress"
        onFinished: {
            if (transition.progress === 0 && !transition.visibleFlag)
                transition.removed();
        }
    }

    Item {
        id: holder
        objectName: "transitionHolder"
        width: parent.width
        height: childrenRect.height
        opacity: transition.opacityValue
        scale: 0.94 + 0.06 * transition.settleValue
        transform: Translate {
            y: (1 - transition.settleValue) * 16
        }
    }
}
