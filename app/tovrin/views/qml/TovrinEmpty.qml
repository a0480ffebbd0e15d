import QtQuick
import Tovrin.Ui

// The empty state of every service list: its text centred in the
// secondary text colour.
Item {
    id: empty
    property string text

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight + 64

    AppText {
        id: label
        objectName: "emptyText"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, empty.width)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: empty.text
        color: Theme.colors.onSurfaceVariant
    }
}
