import QtQuick
import Tovrin.Ui

// The header of a compact sheet: the drag handle (or a gap of its height),
// the 48 bar and a gap of 10: 68 in all.
Column {
    id: toolBar
    property bool showsDragHandle: false
    default property alias bar: barSlot.data

    SheetDragHandle {
        objectName: "sheetToolBarHandle"
        visible: toolBar.showsDragHandle
        width: toolBar.width
    }
    Item {
        visible: !toolBar.showsDragHandle
        width: toolBar.width
        height: 10
    }
    Item {
        id: barSlot
        width: toolBar.width
        height: 48
    }
    Item {
        width: toolBar.width
        height: 10
    }
}
