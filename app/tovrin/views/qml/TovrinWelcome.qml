import QtQuick
import Tovrin.Ui
import Tovrin.ServiceScreens

// What a signed-out user sees in place of a page: the brand's header and
// the sign-in form with "Sign up". Once someone is signed in the page that
// shows it builds its signed-in content instead; the welcome never
// navigates by itself.
SurfaceScope {
    id: welcome
    objectName: "welcome"
    level: SurfaceLevel.Card

    // The sign-in state is not known yet: the form waits, unseen and inert.
    property bool pending: false
    readonly property real fullHeaderHeight: Math.max(260, Math.min(400, height * 0.45))
    // While the error banner shows, the header gives the form the room it
    // needs, down to a compact height, so the row under the button ("Sign
    // up | Forgot password") stays in view just when it is wanted; below
    // that the page scrolls.
    readonly property real compactHeaderHeight: 150
    readonly property real headerHeight: form.bannerShown
        ? Math.max(compactHeaderHeight, Math.min(fullHeaderHeight, height - formArea.neededHeight))
        : fullHeaderHeight
    readonly property real bottomInset: BottomInsetScope.value

    Rectangle {
        id: background
        anchors.fill: parent
        color: SurfaceScope.color
    }

    Flickable {
        id: scroller
        objectName: "welcomeScroll"
        ScrollBehavior.bar: true
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, welcome.headerHeight + formArea.neededHeight)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        WelcomeHeader {
            objectName: "welcomeHeader"
            width: scroller.width
            height: welcome.headerHeight
            backgroundColor: background.color
        }

        Item {
            id: formArea
            readonly property real neededHeight: form.implicitHeight + 48 + welcome.bottomInset
            enabled: !welcome.pending
            opacity: welcome.pending ? 0 : 1
            y: welcome.headerHeight
            width: scroller.width
            height: scroller.contentHeight - y

            TovrinLoginForm {
                id: form
                objectName: "welcomeForm"
                width: Math.min(420, formArea.width - 48)
                anchors.horizontalCenter: parent.horizontalCenter
                // Slightly above the middle of the room left above the
                // bottom inset (an alignment of -0.35).
                y: 24 + Math.max(0, formArea.height - 48 - welcome.bottomInset - implicitHeight) * 0.325
                secondaryAction: Component {
                    TextButton {
                        objectName: "signUp"
                        text: TovrinTexts.signUp
                        onClicked: TovrinSignIn.openRegisterSheet(parent)
                    }
                }
            }
        }
    }
}
