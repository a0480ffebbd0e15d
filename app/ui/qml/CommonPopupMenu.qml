import QtQuick
import Tovrin.Ui

// The kit's cascading menu, the content of a popup route. An entry with
// children unfolds its sub-menu in place over its row, the parent staying
// underneath, shrunk and dimmed. A row is chosen by a tap, or by pressing,
// sliding and releasing over it (also with the press that opened the
// popup); holding a press on an entry with children opens it, and holding
// it on a sub-menu's header folds it again.
//
// `items` are plain objects: `label`, `glyph`, `onPressed` (none: the row
// is disabled), `destructive`, `isSelected`, `children`.
Item {
    id: menu
    property var items: []
    readonly property CommonPopupMenuState menuState: stateObject

    implicitWidth: stateObject.naturalWidth
    implicitHeight: stateObject.naturalHeight

    CommonPopupMenuState {
        id: stateObject
        menu: menu
        gestureArea: area
        levelDelegate: levelComponent
        items: menu.items
    }

    Component {
        id: levelComponent
        PopupMenuLevel {}
    }

    ElasticPress {
        objectName: "menuPress"
        anchors.fill: parent
        pressEnabled: !stateObject.platter
        pullFromSurface: true
        growth: 16

        PopupMenuGestureArea {
            id: area
            objectName: "menuArea"
            width: menu.width
            height: menu.height
            menuState: stateObject
        }
    }
}
