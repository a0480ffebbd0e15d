import QtQuick
import Tovrin.Ui
import Tovrin.Views

// The network page: the system proxy, TUN, the outbound interface and TCP
// keep-alive, in NetworkListView.
CommonScaffold {
    objectName: "networkView"
    title: NetworkTexts.network
    body: Component {
        NetworkListView {}
    }
}
