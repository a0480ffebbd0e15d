import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui

// The entry dialog's mode button: a list with a plus leads to batch mode,
// two lines back to single mode; the label is its tooltip.
CommonMinIconButtonTheme {
    id: toggle
    property bool batchMode: false
    property string label
    signal pressed

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    T.AbstractButton {
        id: button
        objectName: "batchToggle"
        implicitWidth: 32
        implicitHeight: 32
        focusPolicy: Qt.TabFocus
        hoverEnabled: true
        Accessible.name: toggle.label
        onClicked: toggle.pressed()
        Keys.onReturnPressed: toggle.pressed()
        Keys.onEnterPressed: toggle.pressed()

        T.ToolTip.visible: hovered && toggle.label !== ""
        T.ToolTip.text: toggle.label

        background: Rectangle {
            radius: height / 2
            color: "transparent"
            border.width: button.visualFocus ? 2 : 0
            border.color: Theme.colors.primary
        }
        contentItem: Item {
            GlyphIcon {
                objectName: "batchToggleGlyph"
                anchors.centerIn: parent
                width: size
                height: size
                glyph: toggle.batchMode ? Glyphs.shortLines : Glyphs.listAdd
                color: Theme.colors.onSurface
            }
        }
    }
}
