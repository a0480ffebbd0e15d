import QtQuick
import Tovrin.Ui
import Tovrin.Views

ConfigToggleItem {
    objectName: "systemProxyItem"
    property NetworkViewState network: null
    title: NetworkTexts.systemProxy
    binding: network !== null ? network.systemProxy : null
}
