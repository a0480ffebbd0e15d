import QtQuick
import Tovrin.Ui
import Tovrin.Views

// A switch over one settings flag: flipping it writes the new flag, and the
// switch shows what the setting holds afterwards.
ListItem {
    id: row
    property SettingBinding binding: null

    kind: ListItem.Toggle
    value: binding !== null && binding.value === true
    onChanged: next => {
        if (row.binding !== null)
            row.binding.write(next)
    }
}
