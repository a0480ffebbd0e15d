import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui

// A password field: obscured when created, with an eye that shows or hides
// the text. The value only lives in the field; nothing here writes it out.
T.TextField {
    id: field
    property bool obscured: true

    implicitWidth: 280
    implicitHeight: Math.max(44, contentHeight + topPadding + bottomPadding)
    leftPadding: FilledInputTheme.active ? FilledInputTheme.horizontalPadding : 12
    rightPadding: leftPadding + 32
    topPadding: FilledInputTheme.active ? FilledInputTheme.verticalPadding : 0
    bottomPadding: topPadding
    verticalAlignment: TextInput.AlignVCenter
    color: Theme.colors.onSurface
    placeholderTextColor: Theme.colors.onSurfaceVariant
    font.pixelSize: Typography.pixelSize(AppTextStyle.Body, KitEnvironment.textScale)
    echoMode: obscured ? TextInput.Password : TextInput.Normal
    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
    // On a page, Escape leaves the field with the text kept.
    FieldEscape.enabled: true

    // Inside a form the filled-input theme gives the shape and fill.
    background: Rectangle {
        objectName: "secretFieldFill"
        radius: field.FilledInputTheme.radius
        color: field.FilledInputTheme.fillColor.valid ? field.FilledInputTheme.fillColor
                                                      : field.SurfaceScope.raisedColor
        border.width: field.activeFocus ? 2 : 0
        border.color: Theme.colors.primary
    }

    T.AbstractButton {
        id: eyeButton
        objectName: "secretEye"
        width: 32
        height: 32
        x: field.width - width - 8
        anchors.verticalCenter: parent.verticalCenter
        focusPolicy: Qt.NoFocus
        Accessible.name: field.obscured ? UiLocalizations.showPassword : UiLocalizations.hidePassword
        onClicked: field.obscured = !field.obscured
        contentItem: GlyphIcon {
            objectName: "secretEyeGlyph"
            glyph: field.obscured ? Glyphs.eye : Glyphs.eyeStruck
            size: 20
            color: Theme.colors.onSurfaceVariant
        }
    }
}
