import QtQuick
import Tovrin.Ui

// The grab handle at the top of a sheet: a small pill centred in its space,
// 6 below its top.
Item {
    implicitWidth: 28
    implicitHeight: 10

    ShapeBox {
        objectName: "sheetDragPill"
        x: (parent.width - width) / 2
        y: 6
        width: 28
        height: 4
        topRadius: 2
        bottomRadius: 2
        color: Theme.colors.onSurfaceVariant
    }
}
