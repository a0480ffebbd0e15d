import QtQuick
import Tovrin.Ui
import Tovrin.Views

// The TUN stack, each offered by its name.
ConfigOptionsItem {
    id: row
    objectName: "tunStackItem"
    property NetworkViewState network: null
    title: NetworkTexts.stackMode
    binding: network !== null ? network.tunStack : null
    options: network !== null ? network.stackOptions : []
    textBuilder: option => row.network !== null ? row.network.stackText(option) : ""
}
