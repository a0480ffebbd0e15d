import QtQuick
import Tovrin.Ui
import Tovrin.Views

// The start-up error page as the window's whole content: under a view scope
// and a navigator of its own, so its question opens as the kit's alert, and
// Escape asks the navigator to go back (which dismisses that alert) as the
// window's shortcuts do once the application runs.
ViewScope {
    id: host
    required property InitErrorScreenState state
    readonly property Item screen: navigator.page

    size: Qt.size(width, height)

    Navigator {
        id: navigator
        objectName: "initErrorNavigator"
        property Item page: null
        anchors.fill: parent
        initialPage: Component {
            InitErrorScreen {
                state: host.state
                Component.onCompleted: navigator.page = this
            }
        }
    }

    Shortcut {
        sequence: "Escape"
        context: Qt.WindowShortcut
        onActivated: navigator.maybePop()
    }
}
