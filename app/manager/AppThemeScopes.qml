import QtQuick
import Tovrin.Manager
import Tovrin.Ui

// What every screen lays itself out and paints from, for everything inside:
// the text metrics at the effective text scale, the view (its size, the
// layout and the window controls' room), the view's padding with a top inset
// kept sane, and the glass mode over the glass host. The layout's size goes
// back to the state as the view size.
Item {
    id: scopes

    default property alias content: host.data
    // The stack's theme manager.
    required property ThemeManager manager
    // The top inset the surroundings report (this platform reports none).
    property real reportedTopInset: 0

    onWidthChanged: scopes.manager.reportViewSize(Qt.size(width, height))
    onHeightChanged: scopes.manager.reportViewSize(Qt.size(width, height))
    Component.onCompleted: scopes.manager.reportViewSize(Qt.size(width, height))

    MeasureScope {
        anchors.fill: parent
        textScale: scopes.manager.textScale

        ViewScope {
            objectName: "appViewScope"
            anchors.fill: parent
            size: scopes.manager.viewSize
            isMobile: scopes.manager.isMobile
            osMajorVersion: scopes.manager.osMajorVersion

            ViewMetrics {
                id: media
                objectName: "appMediaQuery"
                anchors.fill: parent
                followsKeyboard: true

                AppMediaQuery {
                    target: media
                    reportedTopInset: scopes.reportedTopInset
                }

                LiquidGlassScope {
                    objectName: "appLiquidGlass"
                    anchors.fill: parent
                    mode: scopes.manager.glassMode

                    LiquidGlassHost {
                        id: host
                        objectName: "appLiquidGlassHost"
                        anchors.fill: parent
                        active: scopes.manager.glassEnabled
                    }
                }
            }
        }
    }
}
