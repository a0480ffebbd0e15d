import QtQuick
import Tovrin.Ui
import Tovrin.ServiceScreens

// The power-button home of the main navigation: the newest notice, the node
// in use, the connection state, the power button with its caption, the
// mode switch and the user's plan in one centred column under the brand's
// title. Signed out,
// the welcome takes the page's place.
Item {
    id: view
    objectName: "powerHome"

    readonly property TovrinHomeViewState homeState: TovrinHomeViewState {
        page: view
    }
    readonly property real bottomInset: BottomInsetScope.value

    Loader {
        objectName: "powerHomeWelcome"
        anchors.fill: parent
        active: view.homeState.welcome
        sourceComponent: Component {
            TovrinWelcome {}
        }
    }

    Item {
        objectName: "powerHomeContent"
        visible: !view.homeState.welcome
        anchors.fill: parent

        Item {
            id: bar
            width: parent.width
            height: 56

            TovrinBrandTitle {
                objectName: "powerHomeTitle"
                x: 16
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        Flickable {
            id: list
            objectName: "powerHomeList"
            anchors.top: bar.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            contentWidth: width
            contentHeight: column.implicitHeight + 32 + view.bottomInset
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Column {
                id: column
                y: 16
                width: Math.min(440, list.width - 32)
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 20

                NoticeBanner {
                    objectName: "noticeBanner"
                    visible: view.homeState.hasNotice
                    width: parent.width
                    title: view.homeState.noticeTitle
                    tapAction: function() {
                        view.homeState.showNotice()
                    }
                }
                NodePill {
                    objectName: "nodePill"
                    anchors.horizontalCenter: parent.horizontalCenter
                    node: view.homeState.node
                    tapAction: function() {
                        view.homeState.goToServers()
                    }
                }
                StatusChip {
                    objectName: "statusChip"
                    anchors.horizontalCenter: parent.horizontalCenter
                    running: view.homeState.running
                    connecting: view.homeState.connecting
                    text: view.homeState.statusText
                }
                PowerButton {
                    objectName: "powerButtonView"
                    anchors.horizontalCenter: parent.horizontalCenter
                    running: view.homeState.running
                    connecting: view.homeState.connecting
                    tapAction: function() {
                        view.homeState.toggle()
                    }
                }
                AppText {
                    objectName: "powerCaption"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: view.homeState.caption
                    textStyle: AppTextStyle.Headline
                    emphasized: true
                }
                ModeSwitch {
                    objectName: "modeSwitch"
                    anchors.horizontalCenter: parent.horizontalCenter
                    globalMode: view.homeState.globalMode
                    changeMode: function(global) {
                        view.homeState.changeMode(global)
                    }
                }
                // Only while a subscription value is held: loading, failed
                // or none leaves it out.
                TovrinSubscriptionCard {
                    visible: view.homeState.subscription !== undefined
                    width: parent.width
                    info: view.homeState.subscription !== undefined ? view.homeState.subscription : ({})
                }
            }
        }
    }
}
