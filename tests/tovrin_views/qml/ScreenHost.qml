import QtQuick
import Tovrin.Ui

// A service page as the application shows it: the root navigator's first
// page, so that its dialogs open as the kit's floating alerts above it.
Item {
    id: host

    ViewScope {
        anchors.fill: parent
        size: Qt.size(host.width, host.height)
        isMobile: host.width < 600

        Navigator {
            objectName: "rootNavigator"
            isRoot: true
            anchors.fill: parent
            initialPage: Component {
                // The test sets the page's source.
                Loader {
                    objectName: "hostedPage"
                }
            }
        }
    }
}
