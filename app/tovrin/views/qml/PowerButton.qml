pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui
import Tovrin.ServiceScreens

// The big power button: two halo discs that breathe half a period apart
// while the proxy runs or a switch is pending, and the 150 px button, which
// takes no tap while a switch is pending.
Item {
    id: power
    property bool running: false
    property bool connecting: false
    property var tapAction: null
    readonly property bool active: power.running || power.connecting
    // The pulse's value: 0 to 1 over 1.8 s, repeating while active, resting
    // at 0 otherwise.
    property real pulse: 0
    readonly property alias pulseRunning: pulseRun.running
    readonly property color mixedPrimary: Qt.tint(Theme.colors.primary, Qt.rgba(1, 1, 1, 0.25))

    implicitWidth: 230
    implicitHeight: 230

    function syncPulse() {
        if (power.active && !pulseRun.running) {
            pulseRun.start()
        } else if (!power.active && pulseRun.running) {
            pulseRun.stop()
            power.pulse = 0
        }
    }

    function haloDiameter(index: int): real {
        const factor = index === 0 ? 1.0 : 0.82
        return 230 * factor * (0.92 + 0.08 * ((power.pulse + 0.5 * index) % 1))
    }

    onActiveChanged: power.syncPulse()
    Component.onCompleted: power.syncPulse()

    NumberAnimation {
        id: pulseRun
        target: power
        property: "pulse"
        from: 0
        to: 1
        duration: 1800
        loops: Animation.Infinite
    }

    Repeater {
        model: 2

        Rectangle {
            required property int index
            objectName: "halo" + index
            anchors.centerIn: parent
            width: power.haloDiameter(index)
            height: width
            radius: width / 2
            color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b,
                           power.active ? 0.07 + 0.05 * index : 0.05)
        }
    }

    // The shadow, 10 px down: a soft stack of discs in the primary colour.
    Repeater {
        model: 4

        Rectangle {
            required property int index
            readonly property real spread: (index + 1) * (power.running ? 8 : 4.5)
            // Anchored to the parent itself, not to its edges: Qt takes a
            // disc off its parent before it deletes it, and reading an
            // edge of no parent is a type error in the log.
            anchors.centerIn: parent
            anchors.verticalCenterOffset: 10
            width: 150 + spread
            height: width
            radius: width / 2
            color: Theme.colors.primary
            opacity: (power.running ? 0.45 : 0.15) / 6

            Behavior on opacity {
                NumberAnimation {
                    duration: 300
                }
            }
        }
    }

    T.AbstractButton {
        id: button
        objectName: "powerButton"
        anchors.centerIn: parent
        width: 150
        height: 150
        enabled: !power.connecting
        Accessible.name: power.running ? TovrinTexts.disconnectAction : TovrinTexts.connectAction
        onClicked: {
            const tap = power.tapAction
            if (typeof tap === "function")
                tap()
        }

        background: Item {
            // Not running: the card surface with a ring of the primary colour.
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: button.SurfaceScope.raisedColor
                border.width: 3
                border.color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.35)
            }
            // Running: the primary colour lightened at the top left. A disc
            // turns its vertical gradient into a diagonal one.
            Rectangle {
                objectName: "powerButtonRunning"
                anchors.fill: parent
                radius: width / 2
                rotation: -45
                opacity: power.running ? 1 : 0
                gradient: Gradient {
                    GradientStop {
                        position: 0
                        color: power.mixedPrimary
                    }
                    GradientStop {
                        position: 1
                        color: Theme.colors.primary
                    }
                }

                Behavior on opacity {
                    NumberAnimation {
                        duration: 300
                    }
                }
            }
        }
        contentItem: Item {
            CommonCircleLoading {
                objectName: "powerSpinner"
                visible: power.connecting
                anchors.centerIn: parent
                width: 40
                height: 40
                size: 40
                color: power.running ? "white" : Theme.colors.primary
            }
            GlyphIcon {
                objectName: "powerBolt"
                visible: !power.connecting
                anchors.centerIn: parent
                width: size
                height: size
                glyph: TovrinGlyphs.bolt
                size: 60
                fill: power.running ? 1 : 0
                color: power.running ? "white" : Theme.colors.primary
            }
        }
    }
}
