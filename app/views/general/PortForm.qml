pragma ComponentBehavior: Bound

import QtQuick
import Tovrin.Ui
import Tovrin.Views

// The port form: the five listener ports, each checked as it is typed (the
// banner shows the first issue, every row with an issue is marked), saved
// together, or reset to the defaults after a question. It closes with true
// once the ports are stored; a refused save keeps it open with its texts.
// Return in any field saves, Escape closes it with nothing stored.
FormPage {
    id: form
    objectName: "portForm"
    readonly property PortFormState formState: portState

    PortFormState {
        id: portState
        onDone: form.overlays().close(form, true)
    }

    title: GeneralTexts.port
    submitAction: portState.busy ? null : () => portState.handleUpdate()
    issueText: portState.issueText

    Section {
        objectName: "portFields"
        width: parent.width

        Repeater {
            model: portState.titles.length

            FormRow {
                id: portRow
                required property int index
                objectName: "portRow" + index
                title: portState.titles[index]
                error: portState.messages[index] !== ""
                valueControl: FormRowTextField {
                    objectName: "portField" + portRow.index
                    text: portState.texts[portRow.index]
                    hintText: GeneralTexts.required
                    keyboardType: Qt.ImhDigitsOnly
                    digitsOnly: true
                    maxLength: portState.maxLength
                    textInputAction: portRow.index < portState.titles.length - 1 ? "next" : "done"
                    autofocus: portRow.index === 0
                    onEdited: text => portState.setText(portRow.index, text)
                    onSubmitted: portState.handleUpdate()
                }
            }
        }
    }

    Section {
        objectName: "portReset"
        width: parent.width

        FormRow {
            objectName: "resetRow"
            title: GeneralTexts.reset
            tapAction: () => portState.handleReset()
        }
    }
}
