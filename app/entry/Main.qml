import QtQuick

Rectangle {
    id: root
    color: "#f4f6fb"

    Text {
        anchors.centerIn: parent
        text: appName
        font.pixelSize: 40
        font.weight: Font.DemiBold
        color: "#1b2a4a"
    }
}
