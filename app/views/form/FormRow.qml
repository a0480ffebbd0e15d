import QtQuick
import Tovrin.Ui

// One labelled line of a form, as a card row of its section: the title (at
// most two lines, and at most half the row less the gap beside a value
// control), an optional leading element, the value control at the end, the
// error flag in the error-container look, and a tap action. Space or
// Return on the focused row runs the tap action.
Item {
    id: formRow
    property string title
    property int titleStyle: AppTextStyle.Body
    property Item leading: null
    property Item valueControl: null
    property bool error: false
    property var tapAction: null
    readonly property Item row: decorated

    implicitWidth: decorated.implicitWidth
    implicitHeight: decorated.implicitHeight

    function activate() {
        if (typeof tapAction === "function") {
            const action = tapAction
            action()
        }
    }

    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()

    DecorationListItem {
        id: decorated
        objectName: "formRow"
        width: formRow.width
        leading: formRow.leading
        emphasized: formRow.error
        tapAction: typeof formRow.tapAction === "function" ? formRow.activate : null
        title: content
    }

    property Item content: Item {
        id: content
        objectName: "formRowContent"
        readonly property real rowHeight: MeasureScope.measure ? MeasureScope.measure.listRowHeight : 44
        readonly property bool hasValue: formRow.valueControl !== null
        implicitHeight: Math.max(label.implicitHeight, hasValue ? rowHeight : 0)
        height: implicitHeight

        TooltipLabel {
            id: label
            objectName: "formRowTitle"
            anchors.verticalCenter: parent.verticalCenter
            x: LayoutMirroring.enabled ? parent.width - width : 0
            width: content.hasValue ? Math.min(implicitWidth, (content.width - 16) / 2) : content.width
            text: formRow.title
            textStyle: formRow.titleStyle
            color: formRow.error ? Theme.colors.onErrorContainer : Theme.colors.onSurface
            maxLines: 2
        }

        IconTheme {
            id: valueBox
            objectName: "formRowValue"
            visible: content.hasValue
            x: LayoutMirroring.enabled ? 0 : label.width + 16
            width: Math.max(0, content.width - label.width - 16)
            height: content.rowHeight
            anchors.verticalCenter: parent.verticalCenter
            size: 16 * (1 + (KitEnvironment.textScale - 1) * 0.5)
            color: Qt.rgba(Theme.colors.onSurface.r, Theme.colors.onSurface.g, Theme.colors.onSurface.b, 0.6)
        }

        // The control sits at the end of its box, as wide as it asks up to
        // the box's width, and centred in the row's height.
        function place() {
            const control = formRow.valueControl
            if (control === null)
                return
            control.parent = valueBox
            control.width = Qt.binding(() => control.fillsValueBox === true ? valueBox.width
                                                                        : Math.min(control.implicitWidth, valueBox.width))
            control.x = Qt.binding(() => formRow.LayoutMirroring.enabled ? 0 : valueBox.width - control.width)
            control.y = Qt.binding(() => (valueBox.height - control.height) / 2)
        }
        Connections {
            target: formRow
            function onValueControlChanged() {
                content.place()
            }
        }
        Component.onCompleted: place()
    }
}
