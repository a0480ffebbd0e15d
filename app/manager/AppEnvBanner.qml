import QtQuick
import Tovrin.Manager

// The outermost layer: everything inside, under a ribbon across the top-end
// corner while the application runs marked (in safe mode). The ribbon takes
// no input.
Item {
    id: layer

    default property alias content: body.data
    // The stack's safe-mode manager.
    required property AppEnvManager env
    readonly property string message: layer.env.bannerMessage

    Item {
        id: body
        anchors.fill: parent
    }

    Item {
        id: corner
        objectName: "appEnvBanner"

        readonly property bool rightToLeft: layer.env.rightToLeft
        // How far the ribbon's centre lies from both edges of the corner.
        readonly property real inset: 28

        visible: layer.message.length > 0
        width: 80
        height: 80
        clip: true
        x: rightToLeft ? 0 : layer.width - width
        y: 0

        Rectangle {
            objectName: "appEnvBannerRibbon"
            width: corner.width * 1.5
            height: label.implicitHeight * label.scale + 4
            x: (corner.rightToLeft ? corner.inset : corner.width - corner.inset) - width / 2
            y: corner.inset - height / 2
            rotation: corner.rightToLeft ? -45 : 45
            antialiasing: true
            color: "#a0b71c1c"

            Text {
                id: label
                anchors.centerIn: parent
                text: layer.message
                color: "white"
                // 10.2 px: a pixel size is whole, so the text is set ten
                // times larger and scaled down.
                font.pixelSize: 102
                scale: 0.1
                font.weight: Font.Black
                lineHeightMode: Text.ProportionalHeight
                lineHeight: 1.0
                textFormat: Text.PlainText
            }
        }
    }
}
