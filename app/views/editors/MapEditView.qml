import QtQuick
import Tovrin.Ui
import Tovrin.Views

// The map editor: an ordered text-to-text map edited on a private copy.
// Entries are added (one, or many lines at once) and edited in the map
// entry form, shown as a form sheet.
EditViewPage {
    id: editor
    objectName: "mapEditView"
    // The entry the form edits, as [key, value]; empty to add.
    property var formEntry: []

    isMap: true

    property Component entryForm: Component {
        MapEntryForm {
            editorTitle: editor.title
            entry: editor.formEntry
            existingKeys: editor.editState.ids
        }
    }

    function showForm(entry, done) {
        editor.formEntry = entry
        Sheets.showFormSheet(editor, editor.entryForm, done)
    }

    onAddRequested: editor.showForm([], entries => {
        if (editor !== null && editor.editState !== null && Array.isArray(entries) && entries.length > 0)
            editor.editState.append(entries)
    })
    onEditRequested: entry => editor.showForm(entry, entries => {
        if (editor !== null && editor.editState !== null && Array.isArray(entries) && entries.length > 0)
            editor.editState.replace(entry[0], entries[0])
    })
}
