import QtQuick
import Tovrin.Ui
import Tovrin.State
import Tovrin.Service
import Tovrin.ServiceScreens

// The account page: the signed-in user (kept while a refresh runs), or why
// the account could not be loaded, or a spinner; signed out, the welcome
// stands in its place. Pulling down refreshes the user, then the
// subscription, and shows nothing when that fails.
TovrinPage {
    id: page
    objectName: "accountPage"

    readonly property ProviderValue auth: TovrinService.auth(page)
    readonly property var authState: page.auth.value
    readonly property var user: page.authState.value
    readonly property bool signedOut: page.authState.status === AsyncValue.Data && page.user === undefined

    title: TovrinTexts.myAccount
    refreshAction: function() {
        return TovrinAccount.refresh()
    }

    Loader {
        objectName: "accountBody"
        width: parent ? parent.width : 0
        sourceComponent: page.user !== undefined ? signedInView
                         : page.authState.status === AsyncValue.Error ? errorView
                         : page.authState.status === AsyncValue.Loading ? loadingView : null
    }

    Component {
        id: signedInView
        SignedIn {
            user: page.user
            accountPage: page
        }
    }
    Component {
        id: errorView
        SessionError {
            error: page.authState.error
        }
    }
    Component {
        id: loadingView
        Item {
            implicitHeight: 120

            CommonCircleLoading {
                objectName: "accountLoading"
                anchors.centerIn: parent
                width: 28
                height: 28
                size: 28
            }
        }
    }

    // Over the whole page, bar included.
    Loader {
        objectName: "accountWelcome"
        parent: page
        anchors.fill: parent
        z: 10
        active: page.signedOut
        sourceComponent: TovrinWelcome {}
    }
}
