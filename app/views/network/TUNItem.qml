import QtQuick
import Tovrin.Ui
import Tovrin.Views

// TUN on or off; the rest of the TUN settings stay as they are.
ConfigToggleItem {
    objectName: "tunItem"
    property NetworkViewState network: null
    title: NetworkTexts.tun
    binding: network !== null ? network.tun : null
}
