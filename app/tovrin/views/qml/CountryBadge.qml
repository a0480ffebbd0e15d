import QtQuick
import Tovrin.Ui
import Tovrin.ServiceScreens

// A node's country as a round badge: its two-letter code in bold in the
// badge colour over that colour at 14 %, or a globe without a known country.
Rectangle {
    id: badge
    // The node's name; undefined for none.
    property var name
    property real size: 36
    readonly property string code: TovrinNodes.countryCodeOf(name)
    readonly property color tint: TovrinNodes.countryBadgeColor(name, Theme.colors.primary)

    implicitWidth: size
    implicitHeight: size
    radius: size / 2
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.14)

    Text {
        objectName: "badgeCode"
        visible: badge.code.length > 0
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: badge.code
        color: badge.tint
        font.pixelSize: Math.max(1, Math.round(badge.size * 0.34))
        font.weight: Font.Bold
        font.letterSpacing: 0
        lineHeightMode: Text.FixedHeight
        lineHeight: badge.size * 0.4
        verticalAlignment: Text.AlignVCenter
    }
    GlyphIcon {
        objectName: "badgeGlobe"
        visible: badge.code.length === 0
        anchors.centerIn: parent
        width: size
        height: size
        glyph: TovrinGlyphs.globe
        size: badge.size * 0.55
        color: badge.tint
    }
}
