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
    color: pill.running ? "#34C759" : TovrinKit.tovrinWellColor(pill)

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
