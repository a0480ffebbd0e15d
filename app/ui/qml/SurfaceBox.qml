import QtQuick
import Tovrin.Ui

// A background of one tier above what surrounds it, whose content stands
// on that tier (a card in a page, a block in a card).
Rectangle {
    id: box
    default property alias content: scope.data
    color: SurfaceScope.raisedColor

    SurfaceScope {
        id: scope
        anchors.fill: parent
        level: box.SurfaceScope.raisedLevel
    }
}
