import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui

// The batch text among a form's sections: one card row with a borderless
// text of at least four lines, growing with what is pasted, the format tip
// as its hint, and the preview of what is added as the section's footer.
// Issues are not shown here: the form's banner shows them.
Section {
    id: section
    property alias text: area.text
    property string hint
    // The preview, or empty for no footer.
    property string preview
    readonly property Item field: area
    signal edited(string text)

    footer: preview

    DecorationListItem {
        objectName: "batchSectionRow"
        width: section.width
        title: T.TextArea {
            id: area
            objectName: "batchSectionField"
            implicitHeight: Math.max(4 * lines.lineSpacing, contentHeight)
            padding: 0
            background: null
            wrapMode: TextEdit.Wrap
            color: Theme.colors.onSurface
            placeholderText: section.hint
            placeholderTextColor: Theme.colors.onSurfaceVariant
            font.pixelSize: Typography.pixelSize(AppTextStyle.Body, KitEnvironment.textScale)
            activeFocusOnTab: true
            focus: true
            onTextChanged: section.edited(text)
            FieldHint {
                width: area.width
                visible: area.length === 0 && area.preeditText === ""
                text: area.placeholderText
                wraps: true
            }
            FontMetrics {
                id: lines
                font: area.font
            }
        }
    }
}
