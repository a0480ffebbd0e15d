import QtQuick
import Tovrin.Ui

// The current value of an option row, end-centred. A new value is a new
// text: it fades in sharp while the old one fades out blurred in place, in
// a zero-size box so only the new text takes room, and the width follows
// the new text. Nothing is clipped. The same value again starts nothing.
Item {
    id: host
    property string text
    property color color: Theme.colors.onSurfaceVariant
    property real maximumWidth: 160

    // Reads the switch itself: a call alone would not follow it.
    readonly property int duration: Motion.reducedMotion ? 0 : Motion.duration(300)
    property var current: null
    property real shownWidth: 0
    property bool ready: false

    implicitWidth: shownWidth
    implicitHeight: current !== null ? current.height : 0

    Behavior on shownWidth {
        enabled: host.ready && host.duration > 0
        NumberAnimation {
            duration: host.duration
            easing.type: Easing.Bezier
            easing.bezierCurve: [0.215, 0.61, 0.355, 1, 1, 1]
        }
    }

    function show(value: string) {
        if (current !== null && current.value === value)
            return;
        const animate = ready && duration > 0 && current !== null;
        if (current !== null)
            current.leave();
        current = entry.createObject(host, {
            "value": value,
            "t": animate ? 0 : 1
        });
        if (animate)
            current.enter();
        shownWidth = Qt.binding(() => host.current !== null ? host.current.textWidth : 0);
    }

    onTextChanged: show(text)
    Component.onCompleted: {
        show(text);
        ready = true;
    }

    Component {
        id: entry

        Item {
            id: box
            objectName: "popupValueEntry"
            property string value
            property real t: 1
            property bool leaving: false
            readonly property real textWidth: Math.min(label.implicitWidth, host.maximumWidth)
            readonly property real fade: leaving ? PopupValueCurves.outgoing(t) : PopupValueCurves.incoming(t)

            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: leaving ? 0 : textWidth
            height: leaving ? 0 : label.implicitHeight

            function enter() {
                run.from = t;
                run.to = 1;
                run.duration = (1 - t) * host.duration;
                run.start();
            }

            function leave() {
                leaving = true;
                run.stop();
                if (host.duration <= 0 || t <= 0) {
                    box.destroy();
                    return;
                }
                run.from = t;
                run.to = 0;
                run.duration = t * host.duration;
                run.start();
            }

            NumberAnimation {
                id: run
                target: box
                property: "t"
                onFinished: {
                    if (box.leaving)
                        box.destroy();
                }
            }

            BlurredLayer {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: box.textWidth
                height: label.implicitHeight
                opacity: box.fade
                sigma: PopupValueCurves.blur(box.fade)

                AppText {
                    id: label
                    objectName: "popupValueText"
                    width: box.textWidth
                    text: box.value
                    color: host.color
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    horizontalAlignment: Text.AlignRight
                }
            }
        }
    }
}
