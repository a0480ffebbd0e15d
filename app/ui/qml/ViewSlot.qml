import QtQuick
import Tovrin.Ui

// Holds a row's title or subtitle: a plain text shown in the kit's text,
// or a ready-made item placed as it is, stretched to the slot's width.
Item {
    id: slot
    property var content: null
    property int textStyle: AppTextStyle.Body
    property color textColor: Theme.colors.onSurface
    readonly property bool isText: typeof content === "string"
    readonly property Item item: isText ? label : (content !== null && typeof content === "object" ? content : null)

    implicitWidth: item !== null ? item.implicitWidth : 0
    implicitHeight: item !== null ? item.implicitHeight : 0

    AppText {
        id: label
        objectName: "slotText"
        visible: slot.isText
        width: slot.width
        text: slot.isText ? slot.content : ""
        textStyle: slot.textStyle
        color: slot.textColor
        wrapMode: Text.Wrap
    }

    function place() {
        if (item !== null && item !== label) {
            item.parent = slot
            item.width = Qt.binding(() => slot.width)
        }
    }
    onItemChanged: place()
    Component.onCompleted: place()
}
