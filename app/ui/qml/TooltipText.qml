import QtQuick
import QtQuick.Controls.Basic as Controls
import Tovrin.Ui

// A row text that offers its whole wording when it is cut: a finger's long
// press or the mouse resting on it shows it in a tooltip above the text, a
// tap dismisses it. `text` is the text item; a text that fits shows no
// tooltip and takes no pointer at all.
Item {
    id: host
    property Text text: null
    readonly property bool cut: text !== null && text.truncated === true

    implicitWidth: text !== null ? text.implicitWidth : 0
    implicitHeight: text !== null ? text.implicitHeight : 0

    function place() {
        if (text !== null) {
            text.parent = host
            text.width = Qt.binding(() => host.width)
        }
    }
    onTextChanged: place()
    Component.onCompleted: place()

    // A finger's long press; a mouse's presses and taps stay with the row
    // below, which is pressable, and the pointer resting on the text shows
    // the wording instead.
    TapHandler {
        enabled: host.cut || tip.visible
        acceptedDevices: PointerDevice.TouchScreen | PointerDevice.Stylus
        onLongPressed: {
            if (host.cut)
                tip.open()
        }
        onTapped: tip.close()
    }
    HoverHandler {
        enabled: host.cut
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onHoveredChanged: {
            if (hovered)
                tip.open()
            else
                tip.close()
        }
    }

    Controls.ToolTip {
        id: tip
        objectName: "rowTooltip"
        text: host.text !== null ? host.text.text : ""
        y: -implicitHeight - 4
        closePolicy: Controls.Popup.CloseOnPressOutside | Controls.Popup.CloseOnEscape
    }
}
