import QtQuick
import Tovrin.Ui
import Tovrin.ServiceScreens

// The power-button home of the main navigation: the newest notice, the node
// in use, the connection state, the power button with its caption, the
// mode switch and the user's plan in one centred column under the brand's
// title. Signed out, the welcome takes the page's place.
Item {
    id: view
    objectName: "powerHome"

    readonly property TovrinHomeViewState homeState: TovrinHomeViewState {
        page: view
    }

    Loader {
        objectName: "powerHomeWelcome"
        anchors.fill: parent
        active: view.homeState.welcome
        sourceComponent: Component {
            TovrinWelcome {
                pending: view.homeState.signInPending
            }
        }
    }

    Loader {
        objectName: "powerHomeContentLoader"
        anchors.fill: parent
        active: !view.homeState.welcome
        sourceComponent: Component {
            CommonScaffold {
                objectName: "powerHomeContent"
                customTitle: Component {
                    TovrinBrandTitle {
                        objectName: "powerHomeTitle"
                    }
                }
                body: Component {
                    Flickable {
                        id: list
                        objectName: "powerHomeList"
                        readonly property real topPadding: BuildContextExtension.contentTopPadding
                        contentWidth: width
                        contentHeight: topPadding + column.implicitHeight + 16 + (BottomInsetScope.value ?? 0)
                        boundsBehavior: Flickable.StopAtBounds
                        clip: true
                        ScrollBehavior.bar: true

                        Column {
                            id: column
                            y: list.topPadding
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
        }
    }
}
