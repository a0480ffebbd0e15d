import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui
import Tovrin.ServiceScreens

// The bar with the one connect button. Left, tapped to choose a node: "VPN
// Server" over the node in use while running, else the state. Right: only
// a spinner while a switch is pending (nothing to tap), the run time and a
// red disconnect button while running, else "Connect".
Rectangle {
    id: bar
    property bool connecting: false
    property bool running: false
    // The node in use, or undefined.
    property var node
    property string timeText
    property var toggleAction: null
    property var nodeAction: null
    readonly property real bottomInset: BottomInsetScope.value

    implicitHeight: 72 + bottomInset
    color: SurfaceScope.color

    function run(action) {
        if (typeof action === "function")
            action()
    }

    T.AbstractButton {
        id: nodeArea
        objectName: "connectBarNode"
        x: 20
        width: trailing.x - x - 12
        height: 72
        Accessible.name: TovrinTexts.vpnServer
        onClicked: bar.run(bar.nodeAction)

        contentItem: Item {
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                spacing: 2

                AppText {
                    objectName: "connectBarCaption"
                    text: TovrinTexts.vpnServer
                    textStyle: AppTextStyle.Caption1
                    color: Theme.colors.onSurfaceVariant
                }
                Row {
                    visible: bar.running && bar.node !== undefined
                    width: parent.width
                    spacing: 8

                    CountryBadge {
                        objectName: "connectBarBadge"
                        anchors.verticalCenter: parent.verticalCenter
                        name: bar.node
                        size: 20
                    }
                    AppText {
                        objectName: "connectBarNodeName"
                        property bool ellipsisAllowed: true
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 28
                        text: bar.node !== undefined ? TovrinNodes.displayNodeName(bar.node) : ""
                        emphasized: true
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                }
                AppText {
                    objectName: "connectBarStatus"
                    visible: !(bar.running && bar.node !== undefined)
                    text: bar.connecting ? TovrinTexts.connectingEllipsis : TovrinTexts.notConnected
                    emphasized: true
                }
            }
        }
    }

    Item {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 20
        y: (72 - height) / 2
        width: bar.connecting ? spinner.width : bar.running ? runningRow.implicitWidth : connect.implicitWidth
        height: 48

        CommonCircleLoading {
            id: spinner
            objectName: "connectBarSpinner"
            visible: bar.connecting
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 22
            height: 22
            size: 22
        }
        Row {
            id: runningRow
            visible: bar.running && !bar.connecting
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12

            ConnectedTime {
                objectName: "connectedTimePill"
                anchors.verticalCenter: parent.verticalCenter
                timeText: bar.timeText
            }
            T.AbstractButton {
                id: disconnect
                objectName: "disconnectButton"
                anchors.verticalCenter: parent.verticalCenter
                width: 44
                height: 44
                hoverEnabled: true
                Accessible.name: TovrinTexts.disconnectAction
                T.ToolTip.text: TovrinTexts.disconnectAction
                T.ToolTip.visible: disconnect.hovered
                onClicked: bar.run(bar.toggleAction)

                background: Rectangle {
                    radius: width / 2
                    color: "#FF3B30"
                    opacity: disconnect.pressed ? 0.8 : 1
                }
                contentItem: Item {
                    GlyphIcon {
                        anchors.centerIn: parent
                        width: size
                        height: size
                        glyph: Glyphs.cross
                        size: 20
                        color: "white"
                    }
                }
            }
        }
        TovrinFilledButton {
            id: connect
            objectName: "connectButton"
            visible: !bar.running && !bar.connecting
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            label: TovrinTexts.connectAction
            pressAction: function() {
                bar.run(bar.toggleAction)
            }
        }
    }
}
