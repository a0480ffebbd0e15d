import QtQuick
import Tovrin.Ui

// A row of a list whose entries can be selected. While nothing is selected
// a tap opens the entry (`pressAction`); once anything is (`selectionActive`)
// a tap anywhere on a row toggles its check box (`selectAction`).
DecorationListItem {
    id: entry
    property bool selectionActive: false
    property var selectAction: null
    property var pressAction: null

    padding: ({left: 16, top: 0, right: 0, bottom: 0})
    tapAction: selectionActive ? selectAction : pressAction
    trailing: CommonCheckBox {
        objectName: "selectionBox"
        value: entry.isSelected
        onChanged: {
            if (typeof entry.selectAction === "function") {
                const action = entry.selectAction
                action()
            }
        }
    }
}
