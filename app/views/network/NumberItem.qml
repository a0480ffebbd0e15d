import QtQuick
import Tovrin.Ui
import Tovrin.Views

// A whole number of seconds, shown as "15 seconds" and edited in the input
// dialog; the dialog's second action resets to the default while the text
// differs from it.
ListItem {
    id: row
    property NumberItemState number: null

    kind: ListItem.Input
    title: number !== null ? number.title : ""
    subtitle: number !== null ? number.subtitle : null
    dialogTitle: number !== null ? number.title : ""
    value: number !== null ? number.text : ""
    suffixText: number !== null ? number.suffix : ""
    resetValue: number !== null ? number.resetValue : undefined
    maxLength: number !== null ? number.maxLength : 0
    keyboardType: Qt.ImhPreferNumbers
    validator: text => row.number !== null ? row.number.validate(text) : null
    onChanged: result => {
        if (row.number !== null)
            row.number.submit(result)
    }
}
