import QtQuick
import Tovrin.Ui

// One figure of the stats card: a small glyph and the label, and under it
// the value with its unit (none when the unit is empty).
Column {
    id: stat
    property var glyph: null
    property string label
    property string value
    property string unit

    spacing: 4

    Row {
        spacing: 4

        GlyphIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: size
            height: size
            glyph: stat.glyph
            size: 14
            color: Theme.colors.onSurfaceVariant
        }
        AppText {
            objectName: "statLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: stat.label
            textStyle: AppTextStyle.Footnote
            color: Theme.colors.onSurfaceVariant
        }
    }
    Row {
        spacing: 4

        AppText {
            objectName: "statValue"
            text: stat.value
            textStyle: AppTextStyle.Title3
            emphasized: true
        }
        AppText {
            objectName: "statUnit"
            visible: stat.unit.length > 0
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 2
            text: stat.unit
            textStyle: AppTextStyle.Footnote
            color: Theme.colors.onSurfaceVariant
        }
    }
}
