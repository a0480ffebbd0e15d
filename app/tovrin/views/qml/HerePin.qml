import QtQuick
import Tovrin.Ui
import Tovrin.ServiceScreens

// The map's marker: "Location" on the primary colour over a red dot with a
// white ring; the map stands its bottom centre on the point it marks.
Column {
    id: pin
    spacing: 4

    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: label.implicitWidth + 16
        height: label.implicitHeight + 6
        radius: height / 2
        color: Theme.colors.primary

        AppText {
            id: label
            objectName: "herePinLabel"
            anchors.centerIn: parent
            text: TovrinTexts.hereLocation
            textStyle: AppTextStyle.Caption1
            emphasized: true
            color: Theme.colors.onPrimary
        }
    }
    Item {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 14
        height: 14

        // The soft shadow: black at 25 %, spread as a 6 px blur would.
        Rectangle {
            anchors.centerIn: parent
            width: 20
            height: 20
            radius: 10
            color: "black"
            opacity: 0.12
        }
        Rectangle {
            anchors.fill: parent
            radius: 7
            color: "#FF3B30"
            border.width: 3
            border.color: "white"
        }
    }
}
