pragma ComponentBehavior: Bound

import QtQuick
import Tovrin.Ui
import Tovrin.Manager

// The in-app notifications over the rest of the window: a column of cards,
// newest first, at the top-end corner. Only the cards take the pointer.
Item {
    id: manager

    required property StatusManagerState messages
    // The overlay's top offset plus the view's top inset; the column starts
    // 8 pixels below.
    property real topOffset: 72

    Column {
        id: column
        objectName: "statusColumn"
        anchors.top: parent.top
        anchors.topMargin: manager.topOffset + 8
        anchors.right: parent.right
        anchors.rightMargin: 8
        width: Math.min(500, Math.max(0, manager.width - 16))

        Repeater {
            model: manager.messages

            delegate: MessageTransition {
                id: entry
                required property string messageId
                required property string text
                required property int level
                required property string actionLabel
                required property bool hasAction
                required property bool shown
                required property bool swiped

                width: column.width
                visibleFlag: entry.shown
                swipedFlag: entry.swiped
                // Not inside the entry's own signal: the removal destroys it.
                onRemoved: {
                    const messages = manager.messages;
                    const id = entry.messageId;
                    Qt.callLater(() => messages.removeMessage(id));
                }

                MessageCard {
                    anchors.right: parent.right
                    maxWidth: column.width
                    messages: manager.messages
                    messageId: entry.messageId
                    text: entry.text
                    level: entry.level
                    actionLabel: entry.actionLabel
                    hasAction: entry.hasAction
                }
            }
        }
    }
}
