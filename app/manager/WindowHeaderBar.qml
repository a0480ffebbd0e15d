import QtQuick
import Tovrin.Manager
import Tovrin.Ui

// The 28-pixel title bar: dragging anywhere on it moves the window, a double
// tap toggles maximise, and the title never takes the pointer.
Rectangle {
    id: bar

    required property WindowHeader header

    implicitHeight: header.barHeight
    color: header.fill
    Behavior on color {
        ColorAnimation {
            duration: 200
        }
    }

    Rectangle {
        id: gestures
        objectName: "headerGestures"
        anchors.fill: parent
        anchors.bottomMargin: bar.header.dividerWidth
        color: bar.header.chromeFill
        Behavior on color {
            ColorAnimation {
                duration: 200
            }
        }

        DragHandler {
            target: null
            onActiveChanged: {
                if (active)
                    bar.header.startDragging();
            }
        }
        TapHandler {
            onDoubleTapped: bar.header.toggleMaximized()
        }
    }

    Text {
        objectName: "headerTitle"
        anchors.centerIn: parent
        text: bar.header.title
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: Theme.colors.onSurface
        enabled: false
    }

    Rectangle {
        objectName: "headerDivider"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: bar.header.dividerWidth
        color: bar.header.dividerColor
        Behavior on color {
            ColorAnimation {
                duration: 200
            }
        }
    }
}
