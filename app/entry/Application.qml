import QtQuick
import Tovrin.Manager
import Tovrin.ServiceScreens
import Tovrin.Ui

// The application's root: the managers' visual layers in the stack's order
// (the safe-mode banner, the notifications, the theme's scopes, the window
// header) around the root navigator, whose first page is the home screen.
// Theme changes cross-fade over the whole of it.
Item {
    id: root
    objectName: "applicationRoot"

    // The stack's managers the layers show.
    required property AppEnvManager appEnv
    required property StatusManagerState statusMessages
    required property ThemeManager themeManager
    // Where overlays start below the window's top edge.
    property real overlayTopOffset: 72

    // The layout the kit follows: mobile up to 600 wide.
    readonly property bool mobileLayout: root.themeManager.isMobile

    ThemeCrossFade {
        objectName: "themeCrossFade"
        anchors.fill: parent
        duration: 200

        // Marks the whole window in safe mode.
        AppEnvBanner {
            anchors.fill: parent
            env: root.appEnv

            // Notifications shown from any page go to the run's card column.
            StatusMessageScope {
                anchors.fill: parent
                sink: root.statusMessages

                // What every page lays itself out and paints from: measured
                // text, the view, its paddings and the glass mode.
                AppThemeScopes {
                    anchors.fill: parent
                    manager: root.themeManager

                    // Vertical scroll views that ask for a bar get the kit's
                    // own on desktop platforms.
                    BaseScrollBehavior {
                        anchors.fill: parent

                        WindowHeaderContainer {
                            anchors.fill: parent

                            // Keeps the keyboard-focus flag running; remote-control
                            // focus is off.
                            RemoteFocusAdapter {
                                enabled: false
                            }

                            // Every full page opens in here.
                            Navigator {
                                objectName: "rootNavigator"
                                isRoot: true
                                anchors.fill: parent
                                initialPage: Component {
                                    KeyboardInsetHold {
                                        // A back request at the home root hides
                                        // the window or ends the application.
                                        HomeBackScopeContainer {
                                            objectName: "homeBackScope"
                                            anchors.fill: parent

                                            TovrinMapHome {
                                                objectName: "homePage"
                                                anchors.fill: parent
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }

            // The notifications' card column, over every page.
            StatusManager {
                anchors.fill: parent
                messages: root.statusMessages
                topOffset: root.overlayTopOffset
            }
        }
    }

    Binding {
        target: root.statusMessages
        property: "mobileLayout"
        value: root.mobileLayout
    }
}
