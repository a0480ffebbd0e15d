import QtQuick
import Tovrin.Ui
import Tovrin.Views

// The tools page's row to the advanced configuration: a tap opens
// AdvancedConfigView.
ListItem {
    objectName: "advancedConfigItem"
    kind: ListItem.Open
    title: NetworkTexts.advancedConfig
    page: Component {
        AdvancedConfigView {}
    }
}
