import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui

// A caption chip with a circular delete button; the label ellipsizes and
// the button always stays whole.
Rectangle {
    id: chip
    property string label
    signal deleted()
    readonly property color contentColor: Theme.colors.onSurfaceVariant

    implicitWidth: 8 + text.implicitWidth + 4 + 14 + 6
    implicitHeight: 3 + Math.max(text.implicitHeight, 14) + 3
    radius: 8
    color: SurfaceScope.raisedColor
    clip: true

    AppText {
        id: text
        objectName: "chipLabel"
        x: 8
        width: Math.max(0, chip.width - 8 - 4 - 14 - 6)
        anchors.verticalCenter: parent.verticalCenter
        text: chip.label
        textStyle: AppTextStyle.Caption1
        emphasized: true
        color: chip.contentColor
        maximumLineCount: 1
        elide: Text.ElideRight
    }

    T.AbstractButton {
        id: remove
        objectName: "chipDelete"
        x: chip.width - 6 - 14
        anchors.verticalCenter: parent.verticalCenter
        width: 14
        height: 14
        focusPolicy: Qt.StrongFocus
        Accessible.name: UiLocalizations.close
        onClicked: chip.deleted()
        background: Rectangle {
            radius: width / 2
            readonly property color ring: Theme.colors.primary
            color: remove.visualFocus ? Qt.rgba(ring.r, ring.g, ring.b, 0.3) : "transparent"
        }
        contentItem: GlyphIcon {
            glyph: Glyphs.cross
            size: 14
            color: chip.contentColor
        }
    }
}
