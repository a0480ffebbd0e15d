import QtQuick
import Tovrin.Ui

Rectangle {
    id: root
    color: "#f4f6fb"

    required property string appName

    // The layout the kit follows: mobile up to 600 wide.
    readonly property bool mobileLayout: KitEnvironment.isMobileView

    Text {
        anchors.centerIn: parent
        text: root.appName
        font.pixelSize: 40
        font.weight: Font.DemiBold
        color: "#1b2a4a"
    }
}
