import QtQuick
import Tovrin.Ui

// A header laid over a scrolling body: a scrim of the body's colour behind
// it (solid down to `solidFraction` of the header, then fading out) that
// reaches `extension` below it and takes no pointer, then the header's
// content. It does not clip.
Item {
    id: header
    property color color: Theme.colors.surface
    // The scrim's alpha at its top.
    property real scrimOpacity: 0.9
    property real solidFraction: 0.5
    property real extension: 0
    default property alias content: slot.data

    implicitHeight: slot.childrenRect.height
    clip: false

    FloatingHeaderScrim {
        objectName: "floatingHeaderScrim"
        x: 0
        y: 0
        width: header.width
        height: header.height + header.extension
        color: header.color
        scrimOpacity: header.scrimOpacity
        solidFraction: header.solidFraction
        extension: header.extension
    }

    Item {
        id: slot
        anchors.fill: parent
    }
}
