import QtQuick
import Tovrin.Ui
import Tovrin.ServiceScreens

// "ON" on green while the proxy runs, "OFF" on the inset well otherwise.
Rectangle {
    id: pill
    property bool running: false

    implicitWidth: word.implicitWidth + 20
    implicitHeight: 28
    radius: height / 2
    // The well is read through the attached scope, so that it follows the
    // light and dark looks (a call would be read once, in the look of the
    // moment the pill was made).
    color: pill.running ? "#34C759" : pill.SurfaceScope.raisedColor

    AppText {
        id: word
        objectName: "statePillText"
        anchors.centerIn: parent
        text: pill.running ? TovrinTexts.stateOn : TovrinTexts.stateOff
        textStyle: AppTextStyle.Caption1
        emphasized: pill.running
        color: pill.running ? "white" : Theme.colors.onSurfaceVariant
    }
}
