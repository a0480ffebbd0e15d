import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui
import Tovrin.Views

// The small add or remove button in front of a row's title: a plus or a
// minus in a circle at 24, with the kit's elastic press, "Add" or "Remove"
// as its tooltip. Space or Return presses it once focused.
ElasticButton {
    id: entry
    property bool add: true
    property var pressAction: null
    readonly property string label: add ? ViewTexts.add : ViewTexts.remove
    readonly property Item button: control

    implicitWidth: control.implicitWidth
    implicitHeight: control.implicitHeight

    CommonMinIconButtonTheme {
        implicitWidth: control.implicitWidth
        implicitHeight: control.implicitHeight

        T.AbstractButton {
            id: control
            objectName: "entryButton"
            implicitWidth: 24
            implicitHeight: 24
            padding: 0
            enabled: typeof entry.pressAction === "function"
            focusPolicy: Qt.StrongFocus
            hoverEnabled: true
            Accessible.name: entry.label
            T.ToolTip.visible: hovered
            T.ToolTip.text: entry.label
            onClicked: {
                const action = entry.pressAction
                action()
            }
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()

            background: Rectangle {
                objectName: "entryButtonRing"
                anchors.fill: parent
                anchors.margins: -2
                radius: height / 2
                color: "transparent"
                visible: control.visualFocus
                border.width: 2
                border.color: Theme.colors.primary
            }
            contentItem: GlyphIcon {
                objectName: "entryButtonGlyph"
                width: size
                height: size
                size: 24
                glyph: entry.add ? Glyphs.addCircle : Glyphs.removeCircle
                color: Theme.colors.primary
                opacity: control.enabled ? 1 : 0.38
            }
        }
    }
}
