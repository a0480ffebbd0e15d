import QtQuick
import Tovrin.Ui

// The current option's text of an options control: a new text fades in
// over the old one and the width follows.
Item {
    id: host
    property string text
    property int horizontalAlignment: Text.AlignRight
    property color color: Theme.colors.onSurfaceVariant

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    clip: true

    Behavior on implicitWidth {
        NumberAnimation {
            duration: Motion.duration(200)
        }
    }

    AppText {
        id: label
        objectName: "popupValueText"
        width: host.width
        text: host.text
        color: host.color
        elide: Text.ElideRight
        maximumLineCount: 1
        horizontalAlignment: host.horizontalAlignment
        onTextChanged: fade.restart()
        NumberAnimation on opacity {
            id: fade
            running: false
            from: 0
            to: 1
            duration: Motion.duration(200)
        }
    }
}
