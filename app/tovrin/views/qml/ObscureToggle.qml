import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui
import Tovrin.ServiceScreens

// The show/hide control of a password: the crossed eye while the text is
// hidden, the open eye while it shows.
T.AbstractButton {
    id: toggle
    property bool obscured: true
    property var toggleAction: null

    objectName: "obscureToggle"
    implicitWidth: 36
    implicitHeight: 36
    focusPolicy: Qt.NoFocus
    Accessible.name: obscured ? TovrinTexts.showPassword : TovrinTexts.hidePassword
    onClicked: {
        const toggled = toggle.toggleAction
        if (typeof toggled === "function")
            toggled()
    }

    contentItem: GlyphIcon {
        objectName: "obscureGlyph"
        glyph: toggle.obscured ? Glyphs.eyeStruck : Glyphs.eye
        size: 20
        color: Theme.colors.onSurfaceVariant
    }
}
