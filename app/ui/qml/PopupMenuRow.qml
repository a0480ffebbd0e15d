pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tovrin.Ui

// One row of a popup menu: glyph, label on one line and a chevron (entries
// with children) or a check mark. The menu's press takes its pointer
// presses; keys activate it like a button.
T.AbstractButton {
    id: row
    required property CommonPopupMenuState menuState
    required property var entry
    property int rowIndex: 0
    property bool highlighted: false
    property bool header: false
    property bool opensOnHold: row.entry.hasChildren === true
    // The chevron's turn, in turns.
    property real chevronTurn: 0
    readonly property bool hasChildren: entry.hasChildren === true
    readonly property bool hasMark: hasChildren || entry.isSelected === true
    readonly property bool hasCallback: header || entry.enabled === true
    readonly property color baseColor: entry.destructive === true ? Theme.colors.error : Theme.colors.onSurface
    readonly property color rowColor: hasCallback ? baseColor
                                                   : Qt.rgba(baseColor.r, baseColor.g, baseColor.b, baseColor.a * 0.3)

    enabled: hasCallback
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    MenuRow.index: rowIndex
    MenuRow.hasCallback: hasCallback
    MenuRow.opensOnHold: hasCallback && opensOnHold
    leftPadding: 12
    topPadding: 12
    bottomPadding: 12
    rightPadding: hasMark ? 8 : 12
    implicitWidth: leftPadding + rightPadding + layout.implicitWidth
    readonly property bool hasGlyph: entry.glyph !== undefined && entry.glyph !== null
    // One line of the label, or the glyph where it is taller.
    implicitHeight: topPadding + bottomPadding + Math.max(56 / 3 * KitEnvironment.textScale, hasGlyph ? 20 : 0)

    Accessible.role: Accessible.Button
    Accessible.name: String(entry.label === undefined ? "" : entry.label)
    Accessible.checkable: entry.isSelected === true
    Accessible.checked: entry.isSelected === true

    onClicked: menuState.activate(row)
    Keys.onReturnPressed: menuState.activate(row)
    Keys.onEnterPressed: menuState.activate(row)

    // A child of the row rather than its content item, so that its parts
    // can be named.
    RowLayout {
        id: layout
        x: row.leftPadding
        y: row.topPadding
        width: row.availableWidth
        height: row.availableHeight
        spacing: 0

        GlyphIcon {
            visible: row.hasGlyph
            glyph: row.hasGlyph ? row.entry.glyph : null
            size: 20
            color: row.rowColor
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            Layout.rightMargin: 12
            Layout.alignment: Qt.AlignVCenter
        }
        Item {
            id: label
            objectName: "menuLabel"
            implicitWidth: measure.implicitWidth
            implicitHeight: 56 / 3 * KitEnvironment.textScale
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            // Only a label too long for its room is clipped: each clip
            // draws apart from the rest of the level.
            clip: measure.implicitWidth > width

            // The whole label on one line, to measure it.
            AppText {
                id: measure
                visible: false
                text: String(row.entry.label === undefined ? "" : row.entry.label)
                textStyle: AppTextStyle.Subheadline
                maximumLineCount: 1
            }
            Row {
                anchors.verticalCenter: parent.verticalCenter
                Repeater {
                    model: EmojiRuns.of(measure.text)

                    AppText {
                        required property var modelData
                        text: modelData.text
                        textStyle: AppTextStyle.Subheadline
                        color: row.rowColor
                        font.family: modelData.emoji ? "Twemoji" : Qt.application.font.family
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        width: Math.min(implicitWidth, Math.max(0, label.width - x))
                    }
                }
            }
        }
        GlyphIcon {
            visible: row.hasMark
            glyph: row.hasChildren ? Glyphs.chevron : Glyphs.check
            size: 16
            color: row.rowColor
            rotation: row.chevronTurn * 360
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            Layout.leftMargin: 8
            Layout.alignment: Qt.AlignVCenter
        }
    }

    background: ShapeBox {
        topRadius: 16
        bottomRadius: 16
        color: {
            if (row.highlighted)
                return Qt.rgba(row.baseColor.r, row.baseColor.g, row.baseColor.b, 0.12)
            if (row.hovered)
                return row.entry.destructive === true ? Qt.rgba(row.baseColor.r, row.baseColor.g, row.baseColor.b, 0.1)
                                                      : Qt.rgba(row.baseColor.r, row.baseColor.g, row.baseColor.b, 0.06)
            return "transparent"
        }
    }
}
