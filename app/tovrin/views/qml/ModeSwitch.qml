import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui
import Tovrin.ServiceScreens

// Rule mode or global mode: the shown segment on the primary colour, the
// other one tapped to switch. The segments stand over the card, which has
// no tap of its own (and would hold its content disabled).
Item {
    id: modeSwitch
    property bool globalMode: false
    property var changeMode: null

    implicitWidth: segments.implicitWidth + 8
    implicitHeight: 48

    TovrinCard {
        anchors.fill: parent
        radius: height / 2
    }

    Row {
        id: segments
        anchors.centerIn: parent

        Repeater {
            model: [{
                    "global": false,
                    "label": TovrinTexts.ruleMode,
                    "name": "ruleModeSegment"
                }, {
                    "global": true,
                    "label": TovrinTexts.globalMode,
                    "name": "globalModeSegment"
                }]

            T.AbstractButton {
                id: segment
                required property var modelData
                readonly property bool shown: segment.modelData.global === modeSwitch.globalMode
                objectName: segment.modelData.name
                implicitWidth: implicitContentWidth + 32
                implicitHeight: 40
                enabled: !segment.shown
                Accessible.name: segment.modelData.label
                onClicked: {
                    const change = modeSwitch.changeMode
                    if (typeof change === "function")
                        change(segment.modelData.global)
                }

                background: Rectangle {
                    radius: height / 2
                    color: segment.shown ? Theme.colors.primary : "transparent"
                }
                contentItem: AppText {
                    text: segment.modelData.label
                    textStyle: AppTextStyle.Subheadline
                    emphasized: segment.shown
                    color: segment.shown ? Theme.colors.onPrimary : Theme.colors.onSurfaceVariant
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
