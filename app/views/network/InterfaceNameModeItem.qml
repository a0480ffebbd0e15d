import QtQuick
import Tovrin.Ui
import Tovrin.Views

// How outbound connections pick their interface.
ConfigOptionsItem {
    id: row
    objectName: "interfaceNameModeItem"
    property NetworkViewState network: null
    title: NetworkTexts.interfaceNameMode
    binding: network !== null ? network.interfaceNameMode : null
    options: network !== null ? network.interfaceNameModeOptions : []
    textBuilder: option => row.network !== null ? row.network.interfaceNameModeText(option) : ""
}
