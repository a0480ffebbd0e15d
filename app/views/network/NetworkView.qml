import QtQuick
import Tovrin.Ui
import Tovrin.Views

// The network page: the system proxy, TUN, the outbound interface and TCP
// keep-alive, in NetworkListView.
CommonScaffold {
    id: page
    objectName: "networkView"
    title: NetworkTexts.network
    // Escape goes back; a dialog or sheet over the page takes it first.
    Keys.onEscapePressed: BaseNavigator.pop(page)
    body: Component {
        NetworkListView {}
    }
}
