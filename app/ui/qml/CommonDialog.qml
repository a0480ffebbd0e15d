import QtQuick
import QtQuick.Layouts
import Tovrin.Ui

// The kit's alert frame: a title, the content and a row of actions. `form`
// marks a dialog that holds input fields: its title takes the body style, its
// sides 16 px, and the fields inside take the filled look (radius 24, padding
// 10 and 12, the glass fill while glass is on, else the raised tier).
Rectangle {
    id: frame
    property string title
    property bool form: false
    property bool destructive: false
    default property alias content: body.data
    property alias actions: actionRow.data
    readonly property real sidePadding: form ? 16 : 24

    implicitWidth: 320
    implicitHeight: column.implicitHeight + 48
    radius: 24
    color: SurfaceScope.raisedColor

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.leftMargin: frame.sidePadding
        anchors.rightMargin: frame.sidePadding
        anchors.topMargin: 24
        anchors.bottomMargin: 24
        spacing: 16
        AppText {
            objectName: "dialogTitle"
            text: frame.title
            textStyle: frame.form ? AppTextStyle.Body : AppTextStyle.Title3
            emphasized: true
            color: frame.destructive ? Theme.colors.error : Theme.colors.onSurface
            Layout.fillWidth: true
        }
        Item {
            id: holder
            Layout.fillWidth: true
            implicitHeight: body.implicitHeight

            FilledInputTheme {
                id: formTheme
                objectName: "dialogFormTheme"
                width: parent.width
                height: parent.height
                borderRadius: 24
                horizontalPadding: 10
                verticalPadding: 12
                Binding on fillColor {
                    when: frame.form && holder.LiquidGlassScope.enabled
                    value: Theme.glassFill
                }
            }

            // The content moves under the filled-input theme only in a form,
            // so the fields of other dialogs keep their own look.
            Item {
                id: body
                parent: frame.form ? formTheme : holder
                width: parent.width
                implicitHeight: childrenRect.height
                height: implicitHeight
            }
        }
        Row {
            id: actionRow
            Layout.alignment: Qt.AlignRight
            spacing: 8
        }
    }
}
