import QtQuick
import Tovrin.Ui

// The look of a row while a reorderable list drags it: lifted by the
// eased lift animation, it grows by 2 % about its centre and tells the row
// below that it is the drag proxy (and how far lifted).
ProxyDecoratorProvider {
    id: decorator
    // The list's lift, 0 at rest, 1 fully lifted.
    property real animation: 0
    default property alias content: holder.data

    lift: Entrance.easeInOut(animation)
    scale: 1 + 0.02 * lift
    transformOrigin: Item.Center
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        width: decorator.width
        height: decorator.height
    }
}
