pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui
import Tovrin.ServiceScreens

// Which method to pay with: one row per method; a row closes the dialog
// with its index, "Cancel" with nothing.
CommonDialog {
    id: dialog
    signal done(var result)
    property var names: []

    title: TovrinTexts.paymentMethod
    implicitWidth: 340

    Column {
        width: parent ? parent.width : 0

        Repeater {
            model: dialog.names

            T.ItemDelegate {
                id: row
                required property string modelData
                required property int index
                objectName: "paymentMethodRow"
                width: parent ? parent.width : 0
                implicitHeight: Math.max(48, implicitContentHeight + topPadding + bottomPadding)
                padding: 12
                hoverEnabled: true
                Accessible.name: modelData
                onClicked: dialog.done(row.index)

                background: Rectangle {
                    radius: 12
                    color: Theme.colors.primary
                    opacity: row.pressed ? 0.14 : row.hovered ? 0.07 : 0
                }
                contentItem: AppText {
                    property bool ellipsisAllowed: true
                    text: row.modelData
                    textStyle: AppTextStyle.Body
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }

    actions: [
        TextButton {
            objectName: "paymentMethodCancel"
            text: TovrinTexts.cancel
            onClicked: dialog.done(undefined)
        }
    ]
}
