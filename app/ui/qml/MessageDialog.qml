import QtQuick
import Tovrin.Ui

// A message box: the message as selectable plain text (it may quote a
// server's answer, which must never be read as markup), and its actions,
// each closing the dialog with its result (`done`).
CommonDialog {
    id: view
    signal done(var result)
    property string message
    // Text after the message, underlined in the primary colour (a link the
    // user is asked about), then the rest of the message.
    property string emphasis
    property string trailing
    // Each action: {label, result}.
    property var actionList: []

    // Every piece is text, never markup, even where the message is styled.
    function escaped(text: string): string {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;")
    }

    TextEdit {
        objectName: "dialogMessage"
        width: parent.width
        text: view.emphasis === "" ? view.message
                                   : view.escaped(view.message) + "<u><font color=\"" + Theme.colors.primary + "\">"
                                     + view.escaped(view.emphasis) + "</font></u>" + view.escaped(view.trailing)
        textFormat: view.emphasis === "" ? TextEdit.PlainText : TextEdit.RichText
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
