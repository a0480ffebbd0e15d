import QtQuick
import Tovrin.Ui
import Tovrin.Views

// A choice among `options` over one settings field, each shown through
// `textBuilder`; the picked option is written.
ListItem {
    id: row
    property SettingBinding binding: null

    kind: ListItem.Options
    value: binding !== null ? binding.value : undefined
    onChanged: next => {
        if (row.binding !== null)
            row.binding.write(next)
    }
}
