import QtQuick
import Tovrin.Ui

// Gives its row a context menu of `entries` (a CommonPopupMenu's items): a
// right click opens it at the pointer, a long press of a finger or pen at
// the finger with the row kept clear, and the menu key or Shift+F10 under
// the focused row. Without entries, or while its list sorts, it reacts to
// nothing.
ContextMenuRegionState {
    id: region
    implicitWidth: childrenRect.width
    implicitHeight: childrenRect.height

    TapHandler {
        objectName: "contextClick"
        enabled: region.menuEnabled
        acceptedButtons: Qt.RightButton
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onTapped: eventPoint => region.openAt(eventPoint.scenePosition, false)
    }
    LongPressWatcher {
        target: region
        enabled: region.menuEnabled
        ignoresMouse: true
        threshold: Qt.styleHints.mousePressAndHoldInterval / 1000
        onLongPressed: scenePosition => region.openAt(scenePosition, true)
    }
}
