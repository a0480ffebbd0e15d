import QtQuick
import Tovrin.Ui
import Tovrin.ServiceScreens

// The round choice mark: filled with primary and a check when selected,
// otherwise an empty 1.6 px ring in the outline colour; either look fades
// in over 180 ms.
Item {
    id: radio
    property bool selected: false
    property real size: 22

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.RadioButton
    Accessible.checked: selected

    Rectangle {
        objectName: "radioRing"
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 1.6
        border.color: Theme.colors.outline
        opacity: radio.selected ? 0 : 1
        Behavior on opacity {
            NumberAnimation {
                duration: Motion.duration(180)
            }
        }
    }
    Rectangle {
        objectName: "radioFill"
        anchors.fill: parent
        radius: width / 2
        color: Theme.colors.primary
        opacity: radio.selected ? 1 : 0
        Behavior on opacity {
            NumberAnimation {
                duration: Motion.duration(180)
            }
        }

        GlyphIcon {
            anchors.centerIn: parent
            width: size
            height: size
            glyph: TovrinGlyphs.check
            size: radio.size * 0.7
            fill: 1
            color: Theme.colors.onPrimary
        }
    }
}
