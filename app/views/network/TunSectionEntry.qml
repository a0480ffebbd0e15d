import QtQuick
import Tovrin.Ui
import Tovrin.Views

// One row of the TUN section by its value key: the bypass switch, the add
// row, or the override entry of a key.
Item {
    id: entry
    required property var modelData
    property TunSectionState sectionState: null
    property var addAction: null
    readonly property string key: modelData.key
    readonly property Item view: loader.item as Item

    objectName: "tunEntry_" + key
    implicitHeight: view !== null ? view.implicitHeight : 0
    height: implicitHeight

    Loader {
        id: loader
        width: parent.width
        sourceComponent: entry.key === "bypassPrivateRoute" ? bypassRow : entry.key === "add" ? addRow : overrideRow
    }

    Component {
        id: bypassRow
        ConfigToggleItem {
            objectName: "bypassPrivateRouteItem"
            title: NetworkTexts.bypassPrivateRoute
            binding: entry.sectionState !== null ? entry.sectionState.bypassPrivateRoute : null
        }
    }

    Component {
        id: addRow
        ListItem {
            objectName: "addOverrideItem"
            title: NetworkTexts.addOverrideEntry
            tapAction: () => entry.addAction()
            leading: EntryButton {
                objectName: "addOverrideButton"
                add: true
                pressAction: () => entry.addAction()
            }
        }
    }

    Component {
        id: overrideRow
        OverrideEntry {
            modelData: entry.modelData
            editor: entry.sectionState !== null ? entry.sectionState.editor : null
        }
    }
}
