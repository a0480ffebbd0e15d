import QtQuick
import Tovrin.Ui

// A row of buttons on one shared pill: the raised tier, or, where a tonal
// button theme above asks for glass, a regular glass pane that glows while
// the primary-button press that took it lasts. The buttons inside stand on
// that backing (a nested theme of the group's size).
TonalPressTracker {
    id: group
    property int size: TonalButtonTheme.size
    property bool glass: TonalButtonTheme.glass
    default property alias buttons: row.data
    readonly property bool glowing: glass && pressed

    implicitWidth: press.implicitWidth
    implicitHeight: press.implicitHeight

    ElasticPress {
        id: press
        anchors.fill: parent
        growth: 16

        Item {
            width: row.implicitWidth
            height: row.implicitHeight

            Rectangle {
                id: pill
                objectName: "groupPill"
                anchors.fill: parent
                radius: height / 2
                color: group.SurfaceScope.raisedColor
                visible: !group.glass
            }
            LiquidGlass {
                id: pane
                objectName: "groupGlass"
                anchors.fill: parent
                visible: group.glass
                preset: LiquidGlass.Regular
                pressed: group.glowing
            }
            // On glass the buttons stand inside the pane, which then sees
            // where they are pressed and glows from there.
            TonalButtonTheme {
                parent: group.glass ? pane : pill
                anchors.fill: parent
                nested: true
                glass: false
                size: group.size

                Row {
                    id: row
                }
            }
        }
    }
}
