import QtQuick
import Tovrin.Ui
import Tovrin.Views

// A text setting edited in a one-field dialog. The state checks each edit
// (the normaliser, the validator, an empty text) and writes only a present,
// different value. With `obscure` the row edits a secret: the kit's mask
// stands for it and the dialog's field starts hidden.
ListItem {
    id: row
    property alias binding: rowState.binding
    property alias allowEmpty: rowState.allowEmpty
    property alias normalizer: rowState.normalizer
    property alias textValidator: rowState.validator
    readonly property ConfigTextState textState: rowState

    kind: ListItem.Input
    dialogTitle: typeof title === "string" ? title : ""
    value: rowState.current
    subtitle: rowState.subtitle
    validator: text => rowState.validate(text)
    onChanged: result => rowState.submit(result)

    ConfigTextState {
        id: rowState
        title: row.dialogTitle
        obscure: row.obscure
    }
}
