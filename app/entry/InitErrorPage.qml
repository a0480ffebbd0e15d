import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovrin.Ui

// The start-up failure page: what went wrong, and the way out (clear the
// data, or leave).
Rectangle {
    id: page

    required property string error
    required property string stackTrace
    // The catalogue's texts in the language of the run.
    required property string titleText
    required property string tipText
    required property string clearDataText
    required property string exitText

    signal clearDataRequested
    signal exitRequested

    color: Theme.colors.surface

    Behavior on color {
        ColorAnimation {
            duration: 200
            easing.type: Easing.Linear
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        Text {
            Layout.fillWidth: true
            text: page.titleText
            color: Theme.colors.onSurface
            font.pixelSize: 22
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }

        Text {
            Layout.fillWidth: true
            text: page.tipText
            color: Theme.colors.onSurfaceVariant
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 12
            color: Theme.colors.surfaceContainerHighest

            Behavior on color {
                ColorAnimation {
                    duration: 200
                    easing.type: Easing.Linear
                }
            }

            ScrollView {
                anchors.fill: parent
                anchors.margins: 12

                TextArea {
                    objectName: "initErrorDetails"
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    color: Theme.colors.onSurface
                    font.family: "monospace"
                    font.pixelSize: 12
                    background: null
                    text: page.stackTrace.length > 0 ? page.error + "\n\n" + page.stackTrace : page.error
                }
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 12

            Button {
                objectName: "initErrorClearData"
                text: page.clearDataText
                onClicked: page.clearDataRequested()
            }

            Button {
                objectName: "initErrorExit"
                text: page.exitText
                onClicked: page.exitRequested()
            }
        }
    }
}
