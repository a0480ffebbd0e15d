import QtQuick
import Tovrin.Ui
import Tovrin.Views

// The custom outbound interface's name, stored trimmed; a name of blanks
// counts as empty and is refused.
ConfigTextItem {
    id: row
    objectName: "interfaceNameItem"
    property NetworkViewState network: null
    title: NetworkTexts.interfaceName
    binding: network !== null ? network.interfaceName : null
    maxLength: network !== null ? network.interfaceNameMaxLength : 0
    normalizer: text => text.trim()
    textValidator: text => row.network !== null ? row.network.validateInterfaceName(text) : null
}
