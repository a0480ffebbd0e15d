import QtQuick
import Tovrin.Ui
import Tovrin.Views

// The system proxy's bypass list, edited in the list editor.
ConfigListEditItem {
    objectName: "bypassDomainItem"
    property NetworkViewState network: null
    title: NetworkTexts.bypassDomain
    binding: network !== null ? network.bypassDomain : null
    maxEntryLength: network !== null ? network.bypassDomainMaxLength : 0
}
