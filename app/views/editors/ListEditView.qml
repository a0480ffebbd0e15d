import QtQuick
import Tovrin.Ui
import Tovrin.Views

// The list editor: an ordered list of texts edited on a private copy.
// Entries are added and edited in the list entry dialog; a text the
// validator refuses shows its message under it.
EditViewPage {
    id: editor
    objectName: "listEditView"
    property int maxLength: 0

    isMap: false

    function showDialog(oldValue, done) {
        const options = {
            items: editor.editState.ids,
            maxLength: editor.maxLength,
            validator: editor.validator,
            batchLabel: editor.title
        }
        if (oldValue !== undefined)
            options.oldValue = oldValue
        ListEntryDialogs.show(editor, options, done)
    }

    onAddRequested: editor.showDialog(undefined, texts => {
        if (editor !== null && editor.editState !== null && Array.isArray(texts) && texts.length > 0)
            editor.editState.append(texts)
    })
    onEditRequested: entry => editor.showDialog(entry, texts => {
        if (editor !== null && editor.editState !== null && Array.isArray(texts) && texts.length > 0)
            editor.editState.replace(entry, texts[0])
    })
}
