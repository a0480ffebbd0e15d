import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui

// The text field of a form row: no border, fill or padding, the text at the
// line's end and shifted 3 further towards it (left in right-to-left text),
// the hint in on-surface-variant. `maxLength` caps the text in UTF-16 code
// units; `digitsOnly` keeps digits alone (ports). Return runs `submitted`,
// then moves on to the next field ("next") or leaves the field ("done").
// `autocorrect` is kept for the callers and does nothing: desktop fields
// have no autocorrection.
T.TextField {
    id: field
    property string hintText
    property int keyboardType: Qt.ImhNone
    // "next" or "done".
    property string textInputAction: "done"
    property int maxLength: 0
    property bool digitsOnly: false
    property bool autofocus: false
    property bool autocorrect: false
    readonly property bool fillsValueBox: true
    signal edited(string text)
    signal submitted(string text)

    implicitWidth: 120
    implicitHeight: Math.max(contentHeight, 24)
    padding: 0
    leftPadding: 0
    rightPadding: 0
    background: null
    horizontalAlignment: TextInput.AlignRight
    verticalAlignment: TextInput.AlignVCenter
    color: Theme.colors.onSurface
    selectionColor: Theme.colors.primary
    selectedTextColor: Theme.colors.onPrimary
    placeholderText: hintText
    placeholderTextColor: Theme.colors.onSurfaceVariant
    font.pixelSize: Typography.pixelSize(AppTextStyle.Body, KitEnvironment.textScale)
    inputMethodHints: keyboardType | (digitsOnly ? Qt.ImhDigitsOnly : Qt.ImhNone)
    maximumLength: maxLength > 0 ? maxLength : 32767
    validator: digitsOnly ? digits : null
    activeFocusOnTab: true
    echoMode: TextInput.Normal
    transform: Translate {
        x: field.LayoutMirroring.enabled ? -3 : 3
    }

    FieldHint {
        objectName: "fieldHint"
        width: field.width
        height: field.height
        visible: field.length === 0 && field.preeditText === ""
        text: field.hintText
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
    }

    property RegularExpressionValidator digits: RegularExpressionValidator {
        regularExpression: /[0-9]*/
    }

    // Once the whole form stands in the window: a form may still be moving
    // its rows into place while they complete, and focus taken while its
    // sheet or page is still being built stays with the item below.
    Component.onCompleted: {
        if (autofocus)
            Qt.callLater(() => {
                if (field !== null && field.visible)
                    field.forceActiveFocus()
            })
    }
    onTextEdited: edited(text)
    onAccepted: {
        submitted(text)
        if (textInputAction === "next") {
            const next = nextItemInFocusChain(true)
            if (next)
                next.forceActiveFocus(Qt.TabFocusReason)
        } else {
            focus = false
        }
    }
}
