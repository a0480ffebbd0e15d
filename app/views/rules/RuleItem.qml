import QtQuick
import QtQuick.Controls.Basic as Controls
import Tovrin.Ui
import Tovrin.Views

// One added rule as a selectable card row: the type's name over the payload
// on the left, the target on the right in the colour of its kind. A rule
// that cannot work as a global rule (a group's name as target, a sub-rule)
// shows the error look and an info button that says why.
SelectedDecorationListItem {
    id: item
    // A RuleRow: ruleKey, typeName, payload, target, matchTarget, tone,
    // invalid, selected.
    property var rule: ({})
    property bool selectionMode: false
    property var selectedAction: null
    property var editAction: null
    property var infoAction: null
    readonly property color targetColor: RuleKit.toneColor(rule.tone === undefined ? 3 : rule.tone,
                                                                    Theme.dark)

    isSelected: rule.selected === true
    selectionActive: selectionMode
    selectAction: selectedAction
    pressAction: editAction
    emphasized: rule.invalid === true
    horizontalTitleGap: 0
    minVerticalPadding: 0

    // The type's name and, when there is one, the payload beneath it.
    component RuleItemLabel: Column {
        id: label
        property var rule: ({})
        property color color: Theme.colors.onSurface
        spacing: 0

        AppText {
            id: typeText
            objectName: "ruleType"
            width: label.width
            text: label.rule.typeName || ""
            textStyle: AppTextStyle.Body
            font.family: "JetBrainsMono"
            color: label.color
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        AppText {
            id: payloadText
            objectName: "rulePayload"
            width: label.width
            visible: text !== ""
            text: label.rule.payload || ""
            textStyle: AppTextStyle.Subheadline
            font.family: "JetBrainsMono"
            color: Qt.rgba(label.color.r, label.color.g, label.color.b, label.color.a * 0.6)
            elide: Text.ElideRight
            maximumLineCount: 1

            HoverHandler {
                id: payloadHover
            }
            Controls.ToolTip.visible: payloadHover.hovered && payloadText.truncated
            Controls.ToolTip.text: payloadText.text
        }
    }

    title: Item {
        id: content
        objectName: "ruleContent"
        readonly property real gap: 16
        readonly property real targetWidth: Math.min(Math.max(content.width - gap - typeProbe.implicitWidth,
                                                              content.width * 0.3), content.width * 0.5)
        implicitWidth: typeProbe.implicitWidth + gap + targetRow.implicitWidth
        implicitHeight: Math.max(itemLabel.implicitHeight, targetRow.implicitHeight)
        height: implicitHeight

        AppText {
            id: typeProbe
            visible: false
            text: item.rule.typeName || ""
            textStyle: AppTextStyle.Body
            font.family: "JetBrainsMono"
        }

        RuleItemLabel {
            id: itemLabel
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, content.width - content.gap - targetRow.width)
            rule: item.rule
            color: item.titleColor
        }

        Row {
            id: targetRow
            objectName: "ruleTargetRow"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, content.targetWidth)
            spacing: 4

            Item {
                id: infoButton
                objectName: "ruleInfo"
                visible: item.rule.invalid === true
                width: visible ? 28 : 0
                height: 28
                activeFocusOnTab: visible
                Accessible.role: Accessible.Button
                Accessible.name: RuleKit.tip

                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: Theme.colors.error
                    opacity: infoButton.activeFocus ? 0.16 : (infoTap.pressed ? 0.12 : 0)
                }
                GlyphIcon {
                    anchors.centerIn: parent
                    glyph: Glyphs.information
                    size: 16 * KitEnvironment.textScale
                    color: Theme.colors.error
                }
                TapHandler {
                    id: infoTap
                    onTapped: infoButton.press()
                }
                HoverHandler {
                    id: infoHover
                }
                Controls.ToolTip.visible: infoHover.hovered
                Controls.ToolTip.text: RuleKit.tip
                Keys.onSpacePressed: press()
                Keys.onReturnPressed: press()
                function press() {
                    if (typeof item.infoAction === "function") {
                        const show = item.infoAction
                        show()
                    }
                }
            }

            AppText {
                id: targetText
                objectName: "ruleTarget"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, content.targetWidth - infoButton.width - (infoButton.visible ? 4 : 0))
                visible: text !== ""
                text: item.rule.matchTarget === true ? RuleKit.matchTarget : (item.rule.target || "")
                textStyle: AppTextStyle.Subheadline
                font.family: "JetBrainsMono"
                color: item.targetColor
                elide: Text.ElideRight
                maximumLineCount: 1

                HoverHandler {
                    id: targetHover
                }
                Controls.ToolTip.visible: targetHover.hovered && targetText.truncated
                Controls.ToolTip.text: targetText.text
            }
        }
    }
}
