import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui

// A labelled one-line field of the sign-in forms: the label above, the
// field on the tier above its surroundings, and an optional control at its
// end. The text is handed on as typed; nothing here trims or logs it.
Column {
    id: input
    property string label
    property alias text: field.text
    property alias echoMode: field.echoMode
    property alias inputMethodHints: field.inputMethodHints
    property alias field: field
    // The control at the field's end (a show/hide toggle, a send button).
    default property alias trailing: trailingSlot.data
    readonly property real trailingWidth: trailingSlot.childrenRect.width

    // Enter pressed in the field.
    signal submitted()
    // The user changed the text.
    signal edited(string text)

    spacing: 6

    AppText {
        objectName: "inputLabel"
        width: input.width
        text: input.label
        textStyle: AppTextStyle.Footnote
        emphasized: true
        color: Theme.colors.onSurfaceVariant
        wrapMode: Text.Wrap
    }

    T.TextField {
        id: field
        objectName: "inputText"
        width: input.width
        implicitHeight: 48
        leftPadding: 14
        rightPadding: 14 + (input.trailingWidth > 0 ? input.trailingWidth + 4 : 0)
        verticalAlignment: TextInput.AlignVCenter
        color: Theme.colors.onSurface
        selectionColor: Theme.colors.primary
        selectedTextColor: Theme.colors.onPrimary
        font.pixelSize: Typography.pixelSize(AppTextStyle.Body, KitEnvironment.textScale)
        Accessible.name: input.label
        // On a page, Escape leaves the field with the text kept; in a
        // sheet it closes the sheet.
        FieldEscape.enabled: true
        onAccepted: input.submitted()
        onTextEdited: input.edited(text)

        background: Rectangle {
            radius: 14
            color: field.SurfaceScope.raisedColor
            border.width: field.activeFocus ? 2 : 1
            border.color: field.activeFocus ? Theme.colors.primary : Theme.colors.outlineVariant
        }

        Row {
            id: trailingSlot
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
