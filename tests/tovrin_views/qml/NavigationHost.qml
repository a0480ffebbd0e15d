import QtQuick
import Tovrin.Ui

// The main navigation's two layouts around the shown page's slot: a rail on
// the left above 600 wide, a bar at the bottom up to 600. A change of width
// makes the other layout and drops the one before, as a navigation view
// does, and asks `builders` for the shown destination's page in the new
// slot. `destinations` holds each destination's glyph and label.
Item {
    id: host

    property var destinations: []
    property int current: 0
    property QtObject builders: null
    readonly property bool mobile: host.width <= 600

    component Tab: Item {
        id: tab
        required property var modelData
        required property int index
        readonly property bool chosen: tab.index === host.current
        objectName: "destination" + tab.index
        implicitWidth: 88
        implicitHeight: 64

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 6
            width: 56
            height: 30
            radius: 15
            color: tab.chosen ? Theme.colors.secondaryContainer : "transparent"
        }
        GlyphIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 9
            width: 24
            height: 24
            size: 24
            glyph: tab.modelData.glyph
            fill: tab.chosen ? 1 : 0
            color: tab.chosen ? Theme.colors.onSecondaryContainer : Theme.colors.onSurfaceVariant
        }
        AppText {
            objectName: "destinationLabel"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 40
            text: tab.modelData.label
            textStyle: AppTextStyle.Caption1
            emphasized: tab.chosen
            color: tab.chosen ? Theme.colors.onSurface : Theme.colors.onSurfaceVariant
        }
    }

    ViewScope {
        anchors.fill: parent
        size: Qt.size(host.width, host.height)
        isMobile: host.mobile

        Navigator {
            objectName: "rootNavigator"
            isRoot: true
            anchors.fill: parent
            initialPage: Component {
                Loader {
                    objectName: "layout"
                    sourceComponent: host.mobile ? mobileLayout : desktopLayout
                    onLoaded: {
                        if (host.builders)
                            host.builders.build(host.current, item.pageSlot)
                    }
                }
            }
        }
    }

    Component {
        id: desktopLayout

        Item {
            objectName: "desktopLayout"
            readonly property Item pageSlot: desktopSlot

            Rectangle {
                id: rail
                width: 96
                height: parent.height
                color: Theme.colors.surfaceContainer

                Column {
                    y: 24
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 8

                    Repeater {
                        model: host.destinations
                        delegate: Tab {}
                    }
                }
            }
            Item {
                id: desktopSlot
                objectName: "pageSlot"
                x: rail.width
                width: parent.width - rail.width
                height: parent.height
            }
        }
    }

    Component {
        id: mobileLayout

        Item {
            objectName: "mobileLayout"
            readonly property Item pageSlot: mobileSlot

            Item {
                id: mobileSlot
                objectName: "pageSlot"
                width: parent.width
                height: parent.height - bar.height
            }
            Rectangle {
                id: bar
                y: parent.height - height
                width: parent.width
                height: 72
                color: Theme.colors.surfaceContainer

                Row {
                    anchors.centerIn: parent

                    Repeater {
                        model: host.destinations
                        delegate: Tab {
                            width: bar.width / Math.max(1, host.destinations.length)
                        }
                    }
                }
            }
        }
    }
}
