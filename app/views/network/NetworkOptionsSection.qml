import QtQuick
import Tovrin.Ui
import Tovrin.Views

// TUN, the automatic system DNS, the stack and the outbound interface; the
// interface name row and its footer line only while the interface is
// custom, which is all the section watches.
Section {
    id: section
    objectName: "networkOptionsSection"
    property NetworkViewState network: null
    readonly property bool customInterface: network !== null && network.customInterface

    title: NetworkTexts.options
    footer: network !== null ? network.optionsFooter : ""

    TUNItem {
        network: section.network
    }
    AutoSetSystemDnsItem {
        network: section.network
    }
    TunStackItem {
        network: section.network
    }
    InterfaceNameModeItem {
        network: section.network
    }
    Repeater {
        model: section.customInterface ? [section.network] : []
        delegate: InterfaceNameItem {
            required property NetworkViewState modelData
            network: modelData
        }
    }
}
