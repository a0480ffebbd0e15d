import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui
import Tovrin.Views

// The view of an EntryDialog in the kit's form dialog: one text in single
// mode, the batch text in batch mode, the mode toggle in the title when a
// batch is offered, and Confirm. Every decision is the dialog's.
CommonDialog {
    id: view
    required property EntryDialog dialog
    readonly property Item valueField: single
    readonly property Item batchField: batchInput.field

    title: dialog.title
    form: true

    titleTrailing: BatchToggle {
        visible: view.dialog.offersBatch
        batchMode: view.dialog.batchMode
        label: view.dialog.toggleLabel
        onPressed: {
            view.dialog.toggleBatch()
            Qt.callLater(view.focusField)
        }
    }

    function focusField() {
        if (dialog.batchMode)
            batchInput.field.forceActiveFocus()
        else
            single.forceActiveFocus()
    }

    Component.onCompleted: Qt.callLater(focusField)
    Keys.onEscapePressed: dialog.cancel()

    Column {
        width: parent.width
        spacing: 4

        T.TextArea {
            id: single
            objectName: "valueField"
            visible: !view.dialog.batchMode
            width: parent.width
            implicitHeight: Math.max(44, contentHeight + topPadding + bottomPadding)
            leftPadding: FilledInputTheme.horizontalPadding
            rightPadding: FilledInputTheme.horizontalPadding
            topPadding: FilledInputTheme.verticalPadding
            bottomPadding: FilledInputTheme.verticalPadding
            wrapMode: TextEdit.Wrap
            text: view.dialog.valueText
            color: Theme.colors.onSurface
            placeholderText: view.dialog.valueHint
            placeholderTextColor: Theme.colors.onSurfaceVariant
            font.pixelSize: Typography.pixelSize(AppTextStyle.Body, KitEnvironment.textScale)
            activeFocusOnTab: true
            onTextChanged: {
                if (text === view.dialog.valueText)
                    return
                const kept = view.dialog.editValue(text)
                if (kept !== text)
                    text = kept
            }
            FieldHint {
                x: single.leftPadding
                y: single.topPadding
                width: single.width - single.leftPadding - single.rightPadding
                visible: single.length === 0 && single.preeditText === ""
                text: single.placeholderText
            }
            // One entry is one line: Return submits instead of breaking it.
            Keys.onReturnPressed: view.dialog.submit()
            Keys.onEnterPressed: view.dialog.submit()
            background: Rectangle {
                objectName: "valueFieldFill"
                radius: single.FilledInputTheme.radius
                color: single.FilledInputTheme.fillColor.valid ? single.FilledInputTheme.fillColor
                                                               : single.SurfaceScope.raisedColor
                border.width: single.activeFocus ? 2 : 0
                border.color: view.dialog.valueError.length > 0 ? Theme.colors.error : Theme.colors.primary
            }
        }

        AppText {
            objectName: "valueError"
            visible: !view.dialog.batchMode && text.length > 0
            width: parent.width
            text: view.dialog.valueError
            textStyle: AppTextStyle.Footnote
            color: Theme.colors.error
            wrapMode: Text.Wrap
        }

        BatchInputField {
            id: batchInput
            visible: view.dialog.batchMode
            width: parent.width
            text: view.dialog.batchText
            hint: view.dialog.batchHint
            assist: view.dialog.batchAssist
            error: view.dialog.batchError
            onEdited: text => view.dialog.editBatch(text)
            onConfirmRequested: view.dialog.submit()
        }
    }

    actions: [
        TextButton {
            objectName: "entryConfirm"
            text: ViewTexts.confirm
            enabled: view.dialog.canSubmit
            onClicked: view.dialog.submit()
        }
    ]
}
