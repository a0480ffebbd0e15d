import QtQuick
import Tovrin.Ui

// A button that opens its popup the moment it is pressed: the popup grows
// out of a picture of the button, and the press carries on into it, so
// pressing, sliding onto an entry and letting go chooses it. `target` is
// the button (it calls the box's `open()` from its own activation, such as
// a key); `content` is the popup's content, a CommonPopupMenu.
CommonPopupBoxState {
    implicitWidth: targetItem ? targetItem.implicitWidth : 0
    implicitHeight: targetItem ? targetItem.implicitHeight : 0
}
