import QtQuick
import Tovrin.Ui

// Makes the filled buttons below it compact: 8 at the sides, none above or
// below, the tap target no larger than the button (visual density -2).
Item {
    id: theme
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    function compact(item) {
        if (item instanceof FilledButton) {
            item.leftPadding = 8
            item.rightPadding = 8
            item.topPadding = 0
            item.bottomPadding = 0
            item.implicitHeight = Qt.binding(() => item.implicitContentHeight + 8)
        }
        for (const child of item.children)
            compact(child)
    }

    Item {
        id: holder
        width: theme.width
        height: theme.height
        onChildrenChanged: theme.compact(holder)
    }
    Component.onCompleted: compact(holder)
}
