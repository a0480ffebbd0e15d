import QtQuick
import Tovrin.Ui
import Tovrin.Manager

// A card's row: the level's glyph (none for info), the text in at most three
// lines, and the action as a compact tonal button.
Item {
    id: content

    property string text
    property int level
    property string actionLabel
    property bool hasAction: false
    readonly property bool hasIcon: level !== 0
    readonly property real fixedWidth: (hasIcon ? 20 + 12 : 0) + (hasAction ? 16 + action.implicitWidth : 0)

    signal acted

    implicitWidth: fixedWidth + messageLabel.implicitWidth
    implicitHeight: Math.max(hasIcon ? 20 : 0, messageLabel.height, hasAction ? action.implicitHeight : 0)

    // Placed by bindings, not a Row: a Row moves its children only at the
    // next polish, so a card grabbed or measured before it showed the action
    // over the text.
    GlyphIcon {
        objectName: "messageGlyph"
        anchors.verticalCenter: parent.verticalCenter
        visible: content.hasIcon
        glyph: StatusCardStyle.glyphs[content.level]
        size: 20
        color: StatusCardStyle.iconColors[content.level]
    }

    AppText {
        id: messageLabel
        objectName: "messageText"
        anchors.verticalCenter: parent.verticalCenter
        x: content.hasIcon ? 20 + 12 : 0
        width: Math.min(implicitWidth, Math.max(0, content.width - content.fixedWidth))
        text: content.text
        textStyle: AppTextStyle.Subheadline
        emphasized: true
        color: StatusCardStyle.contentColors[content.level]
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
    }

    TonalButton {
        id: action
        objectName: "messageAction"
        anchors.verticalCenter: parent.verticalCenter
        x: messageLabel.x + messageLabel.width + 16
        visible: content.hasAction
        size: TonalButtonSize.Compact
        label: content.actionLabel
        pressAction: () => content.acted()
    }
}
