import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui
import Tovrin.ServiceScreens

// The brand's filled button. With no action and not busy it is the kit's
// plain disabled button; otherwise a pill in the brand gradient holding a
// transparent button with white content, pressable only with an action
// while not busy (a busy button keeps its gradient and ignores presses).
// The content is the label, or the children given in its place.
Item {
    id: root
    property var pressAction: null
    property bool busy: false
    property string label
    default property alias content: slot.data
    readonly property bool plain: pressAction === null && !busy
    readonly property alias button: button

    implicitWidth: plain ? plainButton.implicitWidth : Math.max(implicitHeight, slot.implicitWidth + 48)
    implicitHeight: 48

    FilledButton {
        id: plainButton
        objectName: "filledPlainButton"
        visible: root.plain
        anchors.fill: parent
        label: root.label
    }

    TovrinGradientPill {
        objectName: "filledGradient"
        visible: !root.plain
        anchors.fill: parent
    }

    T.Button {
        id: button
        objectName: "filledGradientButton"
        visible: !root.plain
        anchors.fill: parent
        enabled: typeof root.pressAction === "function" && !root.busy
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        padding: 0
        Accessible.name: root.label
        onClicked: {
            const action = root.pressAction
            action()
        }

        background: Rectangle {
            radius: height / 2
            color: "white"
            opacity: button.pressed ? 0.16 : button.hovered ? 0.08 : 0
        }
    }

    // Over the button, which takes the presses through it.
    Row {
        id: slot
        visible: !root.plain
        anchors.centerIn: parent
        spacing: 8

        AppText {
            visible: root.label.length > 0
            text: root.label
            textStyle: AppTextStyle.Body
            emphasized: true
            color: "white"
        }
    }
}
