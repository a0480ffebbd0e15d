import QtQuick
import Tovrin.Ui
import Tovrin.Views

// The map entry form: a key and its value, or (only when adding) many lines
// at once. Return in the key moves on to the value, Return in the value
// submits, Escape closes with nothing. It closes with a list of
// [key, value] pairs.
FormPage {
    id: form
    objectName: "mapEntryForm"
    property alias editorTitle: entryState.title
    property alias entry: entryState.entry
    property alias existingKeys: entryState.existingKeys
    readonly property MapEntryFormState formState: entryState

    MapEntryFormState {
        id: entryState
    }

    title: entryState.formTitle
    submitLabel: ViewTexts.confirm
    submitAction: () => form.submitForm()
    issueText: entryState.issueText
    actions: entryState.adding ? [{
            glyph: entryState.batchMode ? Glyphs.shortLines : Glyphs.listAdd,
            tooltip: entryState.toggleLabel,
            onPressed: () => form.toggleBatch(),
            isLoading: false,
            isSelected: false
        }] : []

    // The field of the new mode takes the keys.
    function toggleBatch() {
        entryState.toggleBatch()
        if (entryState.batchMode)
            batchSection.field.forceActiveFocus()
        else
            keyField.forceActiveFocus()
    }

    function submitForm() {
        const entries = entryState.submit()
        if (entries !== undefined)
            form.overlays().close(form, entries)
    }

    Section {
        objectName: "mapFields"
        width: parent.width
        visible: !entryState.batchMode

        FormRow {
            objectName: "keyRow"
            width: parent ? parent.width : 0
            title: ViewTexts.key
            error: entryState.keyError
            valueControl: FormRowTextField {
                id: keyField
                objectName: "keyField"
                text: entryState.keyText
                hintText: ViewTexts.required
                textInputAction: "next"
                maxLength: entryState.keyMaxLength
                autofocus: !entryState.batchMode
                onEdited: text => entryState.setKey(text)
                onSubmitted: valueField.forceActiveFocus(Qt.TabFocusReason)
            }
        }
        FormRow {
            objectName: "valueRow"
            width: parent ? parent.width : 0
            title: ViewTexts.value
            error: entryState.valueError
            valueControl: FormRowTextField {
                id: valueField
                objectName: "valueField"
                text: entryState.valueText
                hintText: ViewTexts.required
                textInputAction: "done"
                maxLength: entryState.valueMaxLength
                onEdited: text => entryState.setValue(text)
                onSubmitted: form.submitForm()
            }
        }
    }

    BatchSection {
        id: batchSection
        objectName: "mapBatch"
        width: parent.width
        visible: entryState.batchMode
        text: entryState.batchText
        hint: entryState.batchTip
        preview: entryState.batchPreview
        onEdited: text => entryState.setBatch(text)
    }
}
