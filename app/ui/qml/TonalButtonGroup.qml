import QtQuick
import Tovrin.Ui

// A row of buttons on one shared pill: the raised tier, or glass that
// glows while the primary-button press that took it lasts.
TonalPressTracker {
    id: group
    property bool glass: false
    default property alias buttons: row.data
    readonly property bool glowing: glass && pressed

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Rectangle {
        objectName: "groupPill"
        anchors.fill: parent
        radius: height / 2
        color: group.SurfaceScope.raisedColor
        visible: !group.glass
    }

    Row {
        id: row
    }
}
