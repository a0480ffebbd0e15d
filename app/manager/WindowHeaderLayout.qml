import QtQuick

// The content below a gap of the header's height, and the header pinned
// across the top edge above it.
Item {
    id: layout

    property real headerHeight: 0
    property Item header: null
    default property alias content: body.data

    Item {
        id: body
        objectName: "headerLayoutBody"
        y: layout.headerHeight
        width: layout.width
        height: Math.max(0, layout.height - layout.headerHeight)
    }

    Item {
        id: top
        width: layout.width
        height: layout.headerHeight
        z: 1
    }

    onHeaderChanged: {
        if (header) {
            header.parent = top;
            header.anchors.fill = top;
        }
    }
}
