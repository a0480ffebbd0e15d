import QtQuick
import Tovrin.Ui
import Tovrin.ServiceScreens

// The node in use (or "Auto select" with a globe), tapped to choose another.
// When the selection is a group ("Auto"), it names the group with the node
// it uses now beside it.
TovrinCard {
    id: picker
    // The node's name, or undefined.
    property var node
    // The selection of the first group, or undefined.
    property var selected
    readonly property bool viaGroup: node !== undefined && selected !== undefined && selected !== "" && selected !== node

    implicitHeight: 26 + topPadding + bottomPadding
    topPadding: 14
    bottomPadding: 14

    Item {
        anchors.fill: parent

        CountryBadge {
            id: badge
            objectName: "pickerBadge"
            anchors.verticalCenter: parent.verticalCenter
            name: picker.node
            size: 26
        }
        AppText {
            objectName: "pickerName"
            property bool ellipsisAllowed: true
            anchors.left: badge.right
            anchors.leftMargin: 12
            anchors.right: chevron.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: picker.node === undefined ? TovrinTexts.autoSelectNode
                : picker.viaGroup ? TovrinNodes.displayNodeName(picker.selected) + " · " + TovrinNodes.displayNodeName(picker.node)
                : TovrinNodes.displayNodeName(picker.node)
            emphasized: true
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        GlyphIcon {
            id: chevron
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: size
            height: size
            glyph: Glyphs.upDown
            size: 18
            color: Theme.colors.onSurfaceVariant
        }
    }
}
