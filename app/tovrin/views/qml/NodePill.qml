import QtQuick
import Tovrin.Ui
import Tovrin.ServiceScreens

// The node in use as a round card (a globe and "Auto select" without one),
// its name at most 220 wide, tapped to choose another.
TovrinCard {
    id: pill
    // The node's name, or undefined.
    property var node

    implicitWidth: row.implicitWidth + leftPadding + rightPadding
    implicitHeight: 32 + topPadding + bottomPadding
    radius: height / 2
    topPadding: 6
    bottomPadding: 6
    leftPadding: 6
    rightPadding: 14

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        CountryBadge {
            objectName: "nodePillBadge"
            anchors.verticalCenter: parent.verticalCenter
            name: pill.node
            size: 32
        }
        AppText {
            objectName: "nodePillName"
            property bool ellipsisAllowed: true
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(220, implicitWidth)
            text: pill.node !== undefined ? TovrinNodes.displayNodeName(pill.node) : TovrinTexts.autoSelectNode
            emphasized: true
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        GlyphIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: size
            height: size
            glyph: Glyphs.chevron
            size: 16
            color: Theme.colors.onSurfaceVariant
        }
    }
}
