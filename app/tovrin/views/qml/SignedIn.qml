import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui
import Tovrin.State
import Tovrin.Service
import Tovrin.ServiceScreens
import Tovrin.Views

// The signed-in account: who it is, the subscription, the rows to the
// orders, the referrals and the advanced settings, the version, and
// "Log out".
Column {
    id: signedIn
    // A userInfo.
    required property var user
    // The page that shows it: the log-out unwinds only while the page is
    // still shown (this view goes as soon as nobody is signed in).
    property Item accountPage: null
    readonly property ProviderValue subscribe: TovrinService.subscribe(signedIn)

    objectName: "signedIn"
    spacing: 16

    UserHeader {
        width: signedIn.width
        user: signedIn.user
    }

    TovrinAsync {
        objectName: "subscriptionAsync"
        width: signedIn.width
        value: signedIn.subscribe.value
        retryAction: function() {
            TovrinService.invalidate("subscribe")
        }
        delegate: Item {
            id: slot
            property var loaded
            implicitHeight: slot.loaded !== undefined ? subscription.implicitHeight : 0

            TovrinSubscriptionCard {
                id: subscription
                visible: slot.loaded !== undefined
                width: slot.width
                info: slot.loaded !== undefined ? slot.loaded : ({})
            }
        }
    }

    Section {
        objectName: "accountRows"
        width: signedIn.width

        ListItem {
            objectName: "accountOrders"
            kind: ListItem.Next
            title: TovrinTexts.myOrders
            page: Component {
                TovrinOrdersPage {}
            }
        }
        ListItem {
            objectName: "accountReferrals"
            kind: ListItem.Next
            title: TovrinTexts.referrals
            page: Component {
                TovrinInvitePage {}
            }
        }
        ListItem {
            objectName: "accountAdvanced"
            kind: ListItem.Next
            title: TovrinTexts.advancedSettings
            page: Component {
                ToolsView {}
            }
        }
        ListItem {
            objectName: "accountVersion"
            title: TovrinTexts.currentVersion
            trailing: AppText {
                objectName: "accountVersionText"
                text: TovrinTexts.versionPrefix + TovrinAccount.version()
                color: Theme.colors.onSurfaceVariant
            }
        }
    }

    T.Button {
        id: logOut
        objectName: "accountLogOut"
        anchors.horizontalCenter: parent.horizontalCenter
        padding: 10
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        onClicked: TovrinAccount.logout(signedIn.accountPage !== null ? signedIn.accountPage : logOut)
        background: Rectangle {
            radius: height / 2
            color: Theme.colors.error
            opacity: logOut.pressed ? 0.16 : logOut.hovered ? 0.08 : 0
        }
        contentItem: AppText {
            objectName: "accountLogOutText"
            text: TovrinTexts.logOut
            emphasized: true
            color: Theme.colors.error
        }
    }
}
