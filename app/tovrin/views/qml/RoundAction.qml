import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui

// A 36 px round button on the card surface with its glyph in the primary
// colour; the label is only its tooltip.
T.AbstractButton {
    id: action
    property var glyph: null
    property string label
    property var tapAction: null

    implicitWidth: 36
    implicitHeight: 36
    hoverEnabled: true
    Accessible.name: action.label
    T.ToolTip.text: action.label
    T.ToolTip.visible: action.hovered && action.label.length > 0
    onClicked: {
        const tap = action.tapAction
        if (typeof tap === "function")
            tap()
    }

    background: Rectangle {
        radius: width / 2
        color: action.SurfaceScope.raisedColor
        border.width: 1
        border.color: Theme.colors.outlineVariant

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Theme.colors.onSurface
            opacity: action.pressed ? 0.12 : action.hovered ? 0.06 : 0
        }
    }
    contentItem: Item {
        GlyphIcon {
            anchors.centerIn: parent
            width: size
            height: size
            glyph: action.glyph
            size: 18
            color: Theme.colors.primary
        }
    }
}
