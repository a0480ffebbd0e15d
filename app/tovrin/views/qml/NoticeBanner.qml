import QtQuick
import Tovrin.Ui
import Tovrin.ServiceScreens

// The newest notice as a card: its title on one line, tapped to read it.
TovrinCard {
    id: banner
    property string title

    implicitHeight: 22 + topPadding + bottomPadding
    topPadding: 14
    bottomPadding: 14

    Item {
        anchors.fill: parent

        GlyphIcon {
            id: sign
            anchors.verticalCenter: parent.verticalCenter
            width: size
            height: size
            glyph: Glyphs.information
            size: 20
            color: Theme.colors.primary
        }
        AppText {
            objectName: "noticeBannerTitle"
            property bool ellipsisAllowed: true
            anchors.left: sign.right
            anchors.leftMargin: 10
            anchors.right: chevron.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: banner.title
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        GlyphIcon {
            id: chevron
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: size
            height: size
            glyph: Glyphs.chevron
            size: 16
            color: Theme.colors.onSurfaceVariant
        }
    }
}
