import QtQuick
import Tovrin.Ui
import Tovrin.Views

ConfigToggleItem {
    objectName: "autoSetSystemDnsItem"
    property NetworkViewState network: null
    title: NetworkTexts.autoSetSystemDns
    binding: network !== null ? network.autoSetSystemDns : null
}
