import QtQuick
import Tovrin.Ui

// Fades its content in over the first 30 % of `progress` while it grows
// from 70 % to full size about its centre.
Item {
    id: root
    property real progress: 1
    default property alias content: inner.data

    implicitWidth: inner.childrenRect.width
    implicitHeight: inner.childrenRect.height

    Item {
        id: inner
        anchors.fill: parent
        opacity: Entrance.scaleOpacity(root.progress)
        scale: Entrance.scaleOf(root.progress)
    }
}
