import QtQuick
import Tovrin.Ui
import Tovrin.WorldMap
import Tovrin.ServiceScreens

// The first page: the world map with the country the traffic leaves from
// highlighted while running, round actions to the plans, the account and
// the newest notice with the ON/OFF and IP pills at the top, and at the
// bottom the live figures or the location picker over the connect bar.
// Signed out, the welcome takes the page's place.
Item {
    id: home
    objectName: "mapHome"

    readonly property TovrinMapHomeState homeState: TovrinMapHomeState {
        page: home
    }
    readonly property real topInset: TopInsetScope.value ?? 0

    // Whether the window has shown a frame: made in a window not yet shown
    // (the start's), the map waits for its first frame, so that frame never
    // waits on the map.
    property bool framed: false

    function open(component) {
        BaseNavigator.push(home, component, {})
    }

    // The pages behind the actions are made on the first tap, so the start
    // never loads their types.
    function openPage(file) {
        const page = Qt.createComponent(file, Component.PreferSynchronous, home)
        if (page.status === Component.Ready)
            home.open(page)
    }

    function openAccount() {
        // The account page joins the module with the account screens.
        home.openPage("TovrinAccountView.qml")
    }

    Connections {
        target: home.Window.window
        enabled: !home.framed
        function onFrameSwapped() {
            home.framed = true
        }
    }

    Component.onCompleted: {
        if (home.Window.window && home.Window.window.visible)
            home.framed = true
    }

    // The page's surface, under whatever it shows (alone in its first frame).
    Rectangle {
        anchors.fill: parent
        color: SurfaceScope.color
    }

    Loader {
        objectName: "mapHomeWelcome"
        anchors.fill: parent
        active: home.homeState.welcome
        sourceComponent: Component {
            TovrinWelcome {
                pending: home.homeState.signInPending
            }
        }
    }

    // Made only while the page shows itself rather than the welcome, and
    // once the window has shown a frame.
    Loader {
        objectName: "mapHomeContentLoader"
        anchors.fill: parent
        active: home.framed && !home.homeState.welcome
        sourceComponent: Component {
            Rectangle {
                id: content
                objectName: "mapHomeContent"
                color: SurfaceScope.color

                TovrinWorldMap {
                    id: map
                    objectName: "worldMap"
                    anchors.fill: parent
                    highlightCode: home.homeState.highlightCode
                    marker: HerePin {
                        objectName: "herePin"
                    }
                }

                Row {
                    id: topRow
                    objectName: "mapHomeTopRow"
                    x: 16
                    y: home.topInset + 12
                    width: parent.width - 32
                    spacing: 10

                    RoundAction {
                        id: buyPlan
                        objectName: "buyPlanAction"
                        glyph: TovrinGlyphs.star
                        label: TovrinTexts.buyPlan
                        tapAction: function() {
                            home.openPage("TovrinPlansPage.qml")
                        }
                    }
                    RoundAction {
                        id: myAccount
                        objectName: "accountAction"
                        glyph: TovrinGlyphs.person
                        label: TovrinTexts.myAccount
                        tapAction: home.openAccount
                    }
                    RoundAction {
                        id: notice
                        objectName: "noticeAction"
                        visible: home.homeState.hasNotice
                        glyph: Glyphs.information
                        label: home.homeState.noticeTitle
                        tapAction: function() {
                            home.homeState.showNotice()
                        }
                    }
                    // The flexible gap.
                    Item {
                        objectName: "mapHomeGap"
                        width: Math.max(0, topRow.width - buyPlan.width - myAccount.width
                                        - (notice.visible ? notice.width + topRow.spacing : 0) - pills.width
                                        - 3 * topRow.spacing)
                        height: 1
                    }
                    Row {
                        id: pills
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8

                        StatePill {
                            objectName: "statePill"
                            anchors.verticalCenter: parent.verticalCenter
                            running: home.homeState.running
                        }
                        IpPill {
                            objectName: "ipPill"
                            visible: home.homeState.ip.length > 0
                            anchors.verticalCenter: parent.verticalCenter
                            ip: home.homeState.ip
                        }
                    }
                }

                Column {
                    objectName: "mapHomeBottom"
                    anchors.bottom: parent.bottom
                    width: parent.width
                    spacing: 12

                    Item {
                        width: parent.width
                        height: block.height

                        Item {
                            id: block
                            width: Math.min(520, parent.width - 32)
                            height: home.homeState.running ? stats.implicitHeight : picker.implicitHeight
                            anchors.horizontalCenter: parent.horizontalCenter

                            StatsCard {
                                id: stats
                                objectName: "statsCard"
                                visible: home.homeState.running
                                width: parent.width
                                downloadText: home.homeState.downloadText
                                uploadText: home.homeState.uploadText
                                delayText: home.homeState.delayText
                            }
                            LocationPicker {
                                id: picker
                                objectName: "locationPicker"
                                visible: !home.homeState.running
                                width: parent.width
                                node: home.homeState.node
                                selected: home.homeState.selectedNode
                                tapAction: function() {
                                    home.openPage("TovrinServersView.qml")
                                }
                            }
                        }
                    }
                    ConnectBar {
                        objectName: "connectBar"
                        width: parent.width
                        connecting: home.homeState.connecting
                        running: home.homeState.running
                        node: home.homeState.node
                        timeText: home.homeState.runTimeText
                        toggleAction: function() {
                            home.homeState.toggle()
                        }
                        nodeAction: function() {
                            home.openPage("TovrinServersView.qml")
                        }
                    }
                }
            }
        }
    }
}
