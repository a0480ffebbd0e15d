import QtQuick
import Tovrin.Manager
import Tovrin.Ui

Rectangle {
    id: root
    color: "#f4f6fb"

    required property string appName
    // The in-app notifications of the run.
    required property StatusManagerState statusMessages
    // Where overlays start below the window's top edge.
    property real overlayTopOffset: 72

    // The layout the kit follows: mobile up to 600 wide.
    readonly property bool mobileLayout: scopes.manager.isMobile

    // Keeps the keyboard-focus flag running; remote-control focus is off.
    RemoteFocusAdapter {
        enabled: false
    }

    // Marks the whole window in safe mode.
    AppEnvBanner {
        anchors.fill: parent

        // Notifications shown from any page go to the run's card column.
        StatusMessageScope {
            anchors.fill: parent
            sink: root.statusMessages

            // What every page lays itself out and paints from: measured
            // text, the view, its paddings and the glass mode.
            AppThemeScopes {
                id: scopes
                anchors.fill: parent

                // Vertical scroll views that ask for a bar get the kit's
                // own on desktop platforms.
                BaseScrollBehavior {
                    anchors.fill: parent

                    // Every full page opens in here.
                    Navigator {
                        objectName: "rootNavigator"
                        isRoot: true
                        anchors.fill: parent
                        initialPage: Component {
                            Item {
                                Text {
                                    anchors.centerIn: parent
                                    text: root.appName
                                    font.pixelSize: 40
                                    font.weight: Font.DemiBold
                                    color: "#1b2a4a"
                                }
                            }
                        }
                    }
                }
            }
        }

        // The notifications' card column, over every page. Until the manager
        // stack exists it stands over the root's own content.
        StatusManager {
            anchors.fill: parent
            messages: root.statusMessages
            topOffset: root.overlayTopOffset
        }
    }

    Binding {
        target: root.statusMessages
        property: "mobileLayout"
        value: root.mobileLayout
    }
}
