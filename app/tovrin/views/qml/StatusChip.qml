import QtQuick
import Tovrin.Ui

// The connection state: a dot and the state's text in its colour, over that
// colour at 12 %.
Rectangle {
    id: chip
    property bool running: false
    property bool connecting: false
    property string text
    readonly property color stateColor: chip.connecting ? Theme.colors.primary
                                                        : chip.running ? "#34C759" : Theme.colors.onSurfaceVariant

    implicitWidth: row.implicitWidth + 24
    implicitHeight: 30
    radius: height / 2
    color: Qt.rgba(chip.stateColor.r, chip.stateColor.g, chip.stateColor.b, 0.12)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 7
            height: 7
            radius: 3.5
            color: chip.stateColor
        }
        AppText {
            objectName: "statusChipText"
            anchors.verticalCenter: parent.verticalCenter
            text: chip.text
            textStyle: AppTextStyle.Footnote
            emphasized: true
            color: chip.stateColor
        }
    }
}
