import QtQuick
import Tovrin.Ui
import Tovrin.State
import Tovrin.Service
import Tovrin.ServiceScreens

// A home page as the service screens build it: the welcome while nobody is
// signed in, its signed-in content after, under a root navigator that
// sheets and dialogs open on.
Item {
    id: harness

    ViewScope {
        anchors.fill: parent
        size: Qt.size(harness.width, harness.height)
        isMobile: harness.width < 600

        Navigator {
            objectName: "nav"
            isRoot: true
            anchors.fill: parent
            initialPage: Component {
                Item {
                    id: home
                    objectName: "home"
                    readonly property ProviderValue authWatch: TovrinService.auth(home)
                    readonly property var auth: authWatch.value
                    readonly property bool signedIn: auth.status === AsyncValue.Data && auth.value !== undefined

                    Loader {
                        objectName: "welcomeLoader"
                        anchors.fill: parent
                        active: !home.signedIn
                        sourceComponent: Component {
                            TovrinWelcome {}
                        }
                    }
                    AppText {
                        objectName: "signedInContent"
                        visible: home.signedIn
                        anchors.centerIn: parent
                        text: TovrinTexts.brandFullName
                    }
                }
            }
        }
    }
}
