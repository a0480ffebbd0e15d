import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui

// The value of an options row with an up-down chevron; pressing it opens
// the row's popup.
T.AbstractButton {
    id: button
    property string valueText

    implicitWidth: implicitContentWidth + 16
    implicitHeight: Math.max(36, implicitContentHeight)
    leftPadding: 8
    rightPadding: 8
    hoverEnabled: true
    focusPolicy: Qt.TabFocus

    contentItem: Row {
        spacing: 4
        PopupValueText {
            objectName: "optionsValue"
            anchors.verticalCenter: parent.verticalCenter
            maximumWidth: 160
            text: button.valueText
            color: Theme.colors.onSurfaceVariant
        }
        GlyphIcon {
            objectName: "upDownGlyph"
            anchors.verticalCenter: parent.verticalCenter
            width: size
            height: size
            glyph: Glyphs.upDown
            color: Theme.colors.onSurfaceVariant
        }
    }
    background: Rectangle {
        radius: height / 2
        color: button.hovered ? Qt.rgba(0, 0, 0, 0.04) : "transparent"
    }
}
