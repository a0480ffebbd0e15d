import QtQuick
import Tovrin.Ui

// Fades its content in over the first quarter of `progress` while it rises
// `distance` pixels into place.
Item {
    id: root
    property real progress: 1
    property real distance: 12
    property bool horizontal: false
    default property alias content: inner.data

    implicitWidth: inner.childrenRect.width
    implicitHeight: inner.childrenRect.height

    Item {
        id: inner
        anchors.fill: parent
        opacity: Entrance.slideOpacity(root.progress)
        transform: Translate {
            x: root.horizontal ? Entrance.slideOffset(root.progress, root.distance) : 0
            y: root.horizontal ? 0 : Entrance.slideOffset(root.progress, root.distance)
        }
    }
}
