import QtQuick
import Tovrin.Ui
import Tovrin.Manager

// A card's row: the level's glyph (none for info), the text in at most three
// lines, and the action as a compact tonal button. A text that would need
// more than three lines beside the action gets the whole width and the
// action goes below it, trailing: an instruction such as "start it manually"
// must not be lost to the ellipsis because a button took its room.
Item {
    id: content

    property string text
    property int level
    property string actionLabel
    property bool hasAction: false
    readonly property bool hasIcon: level !== 0
    readonly property real iconWidth: hasIcon ? 20 + 12 : 0
    readonly property real besideWidth: hasAction ? 16 + action.implicitWidth : 0
    readonly property bool actionBelow: hasAction && besideProbe.lineCount > 3
    readonly property real fixedWidth: iconWidth + (actionBelow ? 0 : besideWidth)

    signal acted

    implicitWidth: Math.max(fixedWidth + messageLabel.implicitWidth, actionBelow ? action.implicitWidth : 0)
    implicitHeight: actionBelow ? messageLabel.height + 8 + action.implicitHeight
                                : Math.max(hasIcon ? 20 : 0, messageLabel.height, hasAction ? action.implicitHeight : 0)

    // The text as it would wrap beside the action, to choose where the action
    // stands; never shown.
    AppText {
        id: besideProbe
        visible: false
        width: Math.max(0, content.width - content.iconWidth - content.besideWidth)
        text: content.hasAction ? content.text : ""
        textStyle: AppTextStyle.Subheadline
        emphasized: true
        wrapMode: Text.Wrap
    }

    // Placed by bindings, not a Row: a Row moves its children only at the
    // next polish, so a card grabbed or measured before it showed the action
    // over the text.
    GlyphIcon {
        objectName: "messageGlyph"
        y: ((content.actionBelow ? messageLabel.height : content.height) - height) / 2
        visible: content.hasIcon
        glyph: StatusCardStyle.glyphs[content.level]
        size: 20
        color: StatusCardStyle.iconColors[content.level]
    }

    AppText {
        id: messageLabel
        objectName: "messageText"
        x: content.iconWidth
        y: content.actionBelow ? 0 : (content.height - height) / 2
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
        x: content.actionBelow ? content.width - width : messageLabel.x + messageLabel.width + 16
        y: content.actionBelow ? messageLabel.height + 8 : (content.height - height) / 2
        visible: content.hasAction
        size: TonalButtonSize.Compact
        label: content.actionLabel
        pressAction: () => content.acted()
    }
}
