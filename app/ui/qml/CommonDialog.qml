import QtQuick
import QtQuick.Layouts
import Tovrin.Ui

// The kit's alert frame: a title, the content and a row of actions. `form`
// marks a dialog that holds input fields.
Rectangle {
    id: frame
    property string title
    property bool form: false
    property bool destructive: false
    default property alias content: body.data
    property alias actions: actionRow.data

    implicitWidth: 320
    implicitHeight: column.implicitHeight + 48
    radius: 24
    color: SurfaceScope.raisedColor

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16
        AppText {
            text: frame.title
            textStyle: AppTextStyle.Title3
            emphasized: true
            color: frame.destructive ? Theme.colors.error : Theme.colors.onSurface
            Layout.fillWidth: true
        }
        Item {
            id: body
            Layout.fillWidth: true
            implicitHeight: childrenRect.height
        }
        Row {
            id: actionRow
            Layout.alignment: Qt.AlignRight
            spacing: 8
        }
    }
}
