pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Tovrin.Ui

// The caption of a section, with optional action buttons at its end. The
// caption row is as tall as a section-size button, so the caption keeps its
// place with or without actions; with two or more actions the first two
// share one grouped pill.
Item {
    id: header
    property string title
    // Action objects: {glyph, tooltip, onPressed, isLoading, isSelected}.
    property var actions: []
    // {left, top, right, bottom}; the text-scaled default when not given.
    property var padding: null

    readonly property var pad: padding !== null ? padding : ListKit.listHeaderPadding(KitEnvironment.textScale)
    readonly property var rowPad: ListKit.headerRowPadding(pad, MeasureScope.measure.textHeight(AppTextStyle.Footnote))
    readonly property int groupCount: actions.length >= 2 ? 2 : 0

    implicitWidth: row.implicitWidth + rowPad.left + rowPad.right
    implicitHeight: row.implicitHeight + rowPad.top + rowPad.bottom

    RowLayout {
        id: row
        x: header.rowPad.left
        y: header.rowPad.top
        width: header.width - header.rowPad.left - header.rowPad.right
        spacing: 12

        AppText {
            objectName: "headerCaption"
            text: header.title
            textStyle: AppTextStyle.Footnote
            color: Theme.colors.onSurfaceVariant
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.minimumHeight: 36
            verticalAlignment: Text.AlignVCenter
        }

        Row {
            objectName: "headerActions"
            visible: header.actions.length > 0
            spacing: 4
            Layout.alignment: Qt.AlignVCenter

            TonalButtonGroup {
                objectName: "headerGroup"
                size: TonalButtonSize.Section
                visible: header.groupCount === 2
                Repeater {
                    model: header.groupCount
                    AppBarActionButton {
                        required property int index
                        entry: header.actions[index]
                    }
                }
            }
            Repeater {
                model: Math.max(0, header.actions.length - header.groupCount)
                ElasticPress {
                    id: single
                    required property int index
                    objectName: "headerSingle"
                    readonly property var entry: header.actions[index + header.groupCount]
                    pressEnabled: typeof entry.onPressed === "function" && entry.isLoading !== true
                    growth: 16
                    AppBarActionButton {
                        entry: single.entry
                    }
                }
            }
        }
    }
}
