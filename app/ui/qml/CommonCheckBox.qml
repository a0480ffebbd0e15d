import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui

// The kit's check box: circular, never tristate, with a padded tap
// target. `changed(value)` reports the new value; the caller stores it.
T.CheckBox {
    id: box
    property bool value: false
    signal changed(bool value)

    checked: value
    tristate: false
    implicitWidth: 40
    implicitHeight: 40
    focusPolicy: Qt.TabFocus
    onToggled: {
        const next = !value
        checked = Qt.binding(() => box.value)
        box.changed(next)
    }

    indicator: Rectangle {
        objectName: "checkCircle"
        anchors.centerIn: parent
        width: 20
        height: 20
        radius: 10
        color: box.value ? Theme.colors.primary : "transparent"
        border.width: box.value ? 0 : 2
        border.color: Theme.colors.outline
        GlyphIcon {
            anchors.centerIn: parent
            width: size
            height: size
            visible: box.value
            glyph: Glyphs.check
            size: 16
            color: Theme.colors.onPrimary
        }
    }
}
