import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui

// The kit's switch, coloured from the theme whatever the desktop's palette:
// on is a primary track with the on-primary knob, off a container track with
// an outline; the two tracks differ by at least 3:1 (Theme's switch colours).
T.Switch {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding,
                            implicitIndicatorWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)
    padding: 4
    focusPolicy: Qt.TabFocus

    indicator: Rectangle {
        objectName: "switchTrack"
        implicitWidth: 48
        implicitHeight: 28
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        opacity: control.enabled ? 1 : 0.38
        color: control.checked ? Theme.colors.switchTrackOn : Theme.colors.switchTrackOff
        border.width: control.checked ? 0 : 2
        border.color: Theme.colors.switchOutlineOff

        Rectangle {
            objectName: "switchHandle"
            readonly property real diameter: control.checked || control.pressed ? 20 : 14
            readonly property real restX: control.checked ? parent.width - width - 4 : 7
            // Whether the knob is still sliding to its place.
            readonly property bool moving: x !== restX
            width: diameter
            height: diameter
            radius: diameter / 2
            y: (parent.height - height) / 2
            x: restX
            color: control.checked ? Theme.colors.switchHandleOn : Theme.colors.switchHandleOff
            Behavior on x {
                enabled: !Motion.reducedMotion
                NumberAnimation { duration: Motion.duration(120); easing.type: Easing.OutCubic }
            }
        }
    }
}
