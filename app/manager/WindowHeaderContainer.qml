import QtQuick
import Tovrin.Manager

// Puts the window's own title bar above its content while the compact layout
// needs one (macOS 11 and later in the mobile layout); otherwise the content
// fills it unchanged.
Item {
    id: container

    default property alias content: layout.content
    readonly property bool headerShown: chrome.shown

    WindowHeader {
        id: chrome
    }

    WindowHeaderLayout {
        id: layout
        anchors.fill: parent
        headerHeight: container.headerShown ? chrome.barHeight : 0
        header: bar.item as Item
    }

    Loader {
        id: bar
        active: container.headerShown
        sourceComponent: WindowHeaderBar {
            objectName: "windowHeaderBar"
            header: chrome
        }
    }
}
