import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui

// The batch text of the entry dialog: at least four lines and growing,
// the label as hint, under it the preview (or the tip) and the first
// issues. Return adds a line; Ctrl+Return confirms.
Column {
    id: batch
    property alias text: area.text
    property string hint
    property string assist
    property string error
    readonly property Item field: area
    signal edited(string text)
    signal confirmRequested

    spacing: 4

    T.TextArea {
        id: area
        objectName: "batchField"
        width: batch.width
        implicitHeight: Math.max(4 * lines.lineSpacing, contentHeight) + topPadding + bottomPadding
        leftPadding: FilledInputTheme.horizontalPadding
        rightPadding: FilledInputTheme.horizontalPadding
        topPadding: FilledInputTheme.verticalPadding
        bottomPadding: FilledInputTheme.verticalPadding
        wrapMode: TextEdit.Wrap
        color: Theme.colors.onSurface
        placeholderText: batch.hint
        placeholderTextColor: Theme.colors.onSurfaceVariant
        font.pixelSize: Typography.pixelSize(AppTextStyle.Body, KitEnvironment.textScale)
        activeFocusOnTab: true
        onTextChanged: batch.edited(text)
        Keys.onReturnPressed: event => {
            if (event.modifiers & Qt.ControlModifier)
                batch.confirmRequested()
            else
                event.accepted = false
        }
        Keys.onEnterPressed: event => {
            if (event.modifiers & Qt.ControlModifier)
                batch.confirmRequested()
            else
                event.accepted = false
        }
        FieldHint {
            x: area.leftPadding
            y: area.topPadding
            width: area.width - area.leftPadding - area.rightPadding
            visible: area.length === 0 && area.preeditText === ""
            text: area.placeholderText
            wraps: true
        }
        FontMetrics {
            id: lines
            font: area.font
        }
        background: Rectangle {
            radius: area.FilledInputTheme.radius
            color: area.FilledInputTheme.fillColor.valid ? area.FilledInputTheme.fillColor : area.SurfaceScope.raisedColor
            border.width: area.activeFocus ? 2 : 0
            border.color: batch.error.length > 0 ? Theme.colors.error : Theme.colors.primary
        }
    }

    AppText {
        objectName: "batchAssist"
        width: batch.width
        visible: text.length > 0
        text: batch.assist
        textStyle: AppTextStyle.Footnote
        color: Theme.colors.onSurfaceVariant
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }

    AppText {
        objectName: "batchError"
        width: batch.width
        visible: text.length > 0
        text: batch.error
        textStyle: AppTextStyle.Footnote
        color: Theme.colors.error
        wrapMode: Text.Wrap
        maximumLineCount: 4
        elide: Text.ElideRight
    }
}
