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

    implicitWidth: fixedWidth + label.implicitWidth
    implicitHeight: Math.max(hasIcon ? 20 : 0, label.height, hasAction ? action.implicitHeight : 0)

    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0

        GlyphIcon {
            objectName: "messageGlyph"
            anchors.verticalCenter: parent.verticalCenter
            visible: content.hasIcon
            glyph: StatusCardStyle.glyphs[content.level]
            size: 20
            color: StatusCardStyle.iconColors[content.level]
        }

        Item {
            width: content.hasIcon ? 12 : 0
            height: 1
        }

        AppText {
            id: label
            objectName: "messageText"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, Math.max(0, content.width - content.fixedWidth))
            text: content.text
            textStyle: AppTextStyle.Subheadline
            emphasized: true
            color: StatusCardStyle.contentColors[content.level]
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
        }

        Item {
            width: content.hasAction ? 16 : 0
            height: 1
        }

        TonalButton {
            id: action
            objectName: "messageAction"
            anchors.verticalCenter: parent.verticalCenter
            visible: content.hasAction
            size: TonalButtonSize.Compact
            label: content.actionLabel
            pressAction: () => content.acted()
        }
    }
}
