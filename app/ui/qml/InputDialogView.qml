import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui

// The view of an InputDialog: the field, the validator's message and the
// two actions. Every decision is the dialog's.
CommonDialog {
    id: view
    required property InputDialog dialog
    readonly property Item field: dialog.obscureText ? secretField : plainField

    title: dialog.title
    form: true

    // The field takes the keys as soon as the dialog shows, so that a
    // keyboard user can type without reaching for the pointer.
    Component.onCompleted: view.field.forceActiveFocus()
    // Escape dismisses: the dialog closes with nothing, even while its
    // second action offers Reset (a dismissed dialog changes no value).
    Keys.onEscapePressed: view.dialog.cancel()

    // The dialog's form theme gives the fields their filled look.
    Column {
        id: fields
        width: parent.width
        spacing: 4

        T.TextField {
            id: plainField
            objectName: "inputField"
            visible: !view.dialog.obscureText
            width: parent.width
            implicitHeight: 44
            leftPadding: FilledInputTheme.horizontalPadding
            rightPadding: suffix.visible ? suffix.width + 16 : FilledInputTheme.horizontalPadding
            topPadding: FilledInputTheme.verticalPadding
            bottomPadding: FilledInputTheme.verticalPadding
            verticalAlignment: TextInput.AlignVCenter
            text: view.dialog.text
            color: Theme.colors.onSurface
            placeholderText: view.dialog.hintText
            placeholderTextColor: Theme.colors.onSurfaceVariant
            font.pixelSize: Typography.pixelSize(AppTextStyle.Body, KitEnvironment.textScale)
            inputMethodHints: view.dialog.inputMethodHints
            onTextEdited: {
                const kept = view.dialog.edit(text)
                if (kept !== text)
                    text = kept
            }
            onAccepted: view.dialog.submit()
            background: Rectangle {
                objectName: "inputFieldFill"
                radius: plainField.FilledInputTheme.radius
                // Hovering leaves the fill as it is.
                color: plainField.FilledInputTheme.fillColor.valid ? plainField.FilledInputTheme.fillColor
                                                                   : plainField.SurfaceScope.raisedColor
                border.width: plainField.activeFocus ? 2 : 0
                border.color: view.dialog.errorText.length > 0 ? Theme.colors.error : Theme.colors.primary
            }
            AppText {
                id: suffix
                objectName: "inputSuffix"
                visible: text.length > 0
                text: view.dialog.suffixText
                color: Theme.colors.onSurfaceVariant
                x: plainField.width - width - 12
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        SecretTextField {
            id: secretField
            objectName: "secretField"
            visible: view.dialog.obscureText
            width: parent.width
            text: view.dialog.text
            placeholderText: view.dialog.hintText
            // Escape is the dialog's here: it cancels, from the field too.
            FieldEscape.enabled: false
            onTextEdited: {
                const kept = view.dialog.edit(text)
                if (kept !== text)
                    text = kept
            }
            onAccepted: view.dialog.submit()
        }

        AppText {
            objectName: "inputError"
            visible: text.length > 0
            width: parent.width
            text: view.dialog.errorText
            textStyle: AppTextStyle.Footnote
            color: Theme.colors.error
            wrapMode: Text.Wrap
        }
    }

    actions: [
        TextButton {
            objectName: "inputSecondary"
            text: view.dialog.showsReset ? UiLocalizations.reset : UiLocalizations.cancel
            onClicked: view.dialog.secondary()
        },
        TextButton {
            objectName: "inputSubmit"
            text: UiLocalizations.submit
            onClicked: view.dialog.submit()
        }
    ]
}
