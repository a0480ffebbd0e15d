import QtQuick
import Tovrin.Ui

// A text of at most `maxLines` lines, cut with an ellipsis, whose whole
// wording a long press shows when it is cut.
Item {
    id: label
    property string text
    property int textStyle: AppTextStyle.Body
    property color color: Theme.colors.onSurface
    property int maxLines: 2
    readonly property bool cut: host.cut

    implicitWidth: host.implicitWidth
    implicitHeight: host.implicitHeight

    TooltipText {
        id: host
        anchors.fill: parent
        text: AppText {
            objectName: "tooltipLabelText"
            // The ellipsis is this label's design: a long press shows the
            // whole wording.
            property bool ellipsisAllowed: true
            text: label.text
            textStyle: label.textStyle
            color: label.color
            maximumLineCount: label.maxLines
            wrapMode: Text.Wrap
            elide: Text.ElideRight
        }
    }
}
