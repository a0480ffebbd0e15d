import QtQuick
import Tovrin.Ui
import Tovrin.ServiceScreens

// "Connected", a thin divider and the run time, on the dimmed surface.
Rectangle {
    id: pill
    property string timeText

    implicitWidth: row.implicitWidth + 20
    implicitHeight: 30
    radius: height / 2
    color: Theme.colors.surfaceDim

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8

        AppText {
            objectName: "connectedLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: TovrinTexts.connectedLabel
            textStyle: AppTextStyle.Caption1
            color: Theme.colors.onSurfaceVariant
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 1
            height: 12
            color: Theme.colors.outlineVariant
        }
        AppText {
            objectName: "connectedTime"
            anchors.verticalCenter: parent.verticalCenter
            text: pill.timeText
            textStyle: AppTextStyle.Caption1
            emphasized: true
        }
    }
}
