import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tovrin.Ui

// A plain list row outside any section: no card and no separator. The tap
// area lies under the content, so a control in the trailing slot stays
// usable when the row itself takes no tap.
Item {
    id: tile
    property var title: ""
    property var subtitle: null
    property Item leading: null
    property Item trailing: null
    property var padding: ({left: 16, top: 0, right: 16, bottom: 0})
    property var tapAction: null
    property real minVerticalPadding: 10
    readonly property alias pressArea: area

    implicitWidth: content.implicitWidth + padding.left + padding.right
    implicitHeight: Math.max(56, content.implicitHeight) + padding.top + padding.bottom

    T.AbstractButton {
        id: area
        objectName: "tileArea"
        anchors.fill: parent
        enabled: typeof tile.tapAction === "function"
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        onClicked: {
            if (typeof tile.tapAction === "function") {
                const action = tile.tapAction
                action()
            }
        }
        background: Rectangle {
            color: Theme.colors.onSurface
            opacity: area.pressed ? 0.1 : (area.hovered ? 0.04 : 0)
        }
    }

    RowLayout {
        id: content
        x: tile.padding.left
        y: tile.padding.top
        width: tile.width - tile.padding.left - tile.padding.right
        height: tile.height - tile.padding.top - tile.padding.bottom
        spacing: 0

        ViewSlot {
            visible: tile.leading !== null
            content: tile.leading
            Layout.rightMargin: 16
            Layout.alignment: Qt.AlignVCenter
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Layout.topMargin: tile.minVerticalPadding
            Layout.bottomMargin: tile.minVerticalPadding
            Layout.alignment: Qt.AlignVCenter
            ViewSlot {
                objectName: "tileTitle"
                content: tile.title
                textStyle: AppTextStyle.Body
                textColor: Theme.colors.onSurface
                Layout.fillWidth: true
            }
            ViewSlot {
                objectName: "tileSubtitle"
                visible: tile.subtitle !== null && tile.subtitle !== undefined && tile.subtitle !== ""
                content: tile.subtitle
                textStyle: AppTextStyle.Subheadline
                textColor: Theme.colors.onSurfaceVariant
                Layout.fillWidth: true
            }
        }
        ViewSlot {
            visible: tile.trailing !== null
            content: tile.trailing
            Layout.leftMargin: 16
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
