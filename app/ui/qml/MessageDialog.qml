import QtQuick
import Tovrin.Ui

// A message box: the message as selectable plain text (it may quote a
// server's answer, which must never be read as markup), and its actions,
// each closing the dialog with its result (`done`).
CommonDialog {
    id: view
    signal done(var result)
    property string message
    // Each action: {label, result}.
    property var actionList: []

    TextEdit {
        objectName: "dialogMessage"
        width: parent.width
        text: view.message
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        color: view.contentColor
        selectionColor: Theme.colors.primary
        selectedTextColor: Theme.colors.onPrimary
        font.pixelSize: Typography.pixelSize(view.contentTextStyle, KitEnvironment.textScale)
        font.weight: Typography.weight(view.contentTextStyle)
    }

    actions: Repeater {
        model: view.actionList
        delegate: TextButton {
            required property var modelData
            required property int index
            objectName: "dialogAction" + index
            text: modelData.label
        }
        onItemAdded: (index, item) => (item as TextButton).clicked.connect(() => view.done(view.actionList[index].result))
    }
}
