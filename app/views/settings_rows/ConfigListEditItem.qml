import QtQuick
import Tovrin.Ui
import Tovrin.Views

// A list setting: the row shows "None" or the entry count and opens the
// list editor; the list it hands back is written only when it differs,
// entry by entry in order, from the stored one.
ListItem {
    id: row
    property alias binding: rowState.binding
    // The longest entry, in characters.
    property int maxEntryLength: 0
    // An entry's check: text => message, or null.
    property var entryValidator: null
    readonly property ConfigListState listState: rowState

    kind: ListItem.Open
    subtitle: rowState.subtitle
    page: Component {
        ListEditView {
            title: typeof row.title === "string" ? row.title : ""
            items: rowState.items
            maxLength: row.maxEntryLength
            validator: row.entryValidator
        }
    }
    onChanged: result => rowState.submit(result)

    ConfigListState {
        id: rowState
    }
}
