pragma ComponentBehavior: Bound

import QtQuick
import Tovrin.Ui

// One line of text whose emoji runs are drawn in the emoji font; every run
// is plain text.
Row {
    id: root
    property string text
    property int textStyle: AppTextStyle.Body
    property color color: Theme.colors.onSurface

    clip: true
    Repeater {
        model: EmojiRuns.of(root.text)
        AppText {
            required property var modelData
            text: modelData.text
            textStyle: root.textStyle
            color: root.color
            font.family: modelData.emoji ? "Twemoji" : Qt.application.font.family
            maximumLineCount: 1
        }
    }
}
