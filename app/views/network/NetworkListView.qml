import QtQuick
import Tovrin.Ui
import Tovrin.Views

// The network page's body: the system section, the options, the TUN
// section and the outbound section, in that order. Every row writes its
// one field as soon as it changes.
Flickable {
    id: body
    objectName: "networkListView"
    readonly property real topPadding: BuildContextExtension.contentTopPadding
    readonly property NetworkViewState network: networkState

    contentWidth: width
    contentHeight: topPadding + column.height + 16 + BottomInsetScope.value
    boundsBehavior: Flickable.StopAtBounds
    ScrollBehavior.bar: true

    NetworkViewState {
        id: networkState
    }

    Column {
        id: column
        x: 16
        y: body.topPadding
        width: body.width - 32
        spacing: 8

        SystemProxySection {
            width: parent.width
            network: networkState
        }
        NetworkOptionsSection {
            width: parent.width
            network: networkState
        }
        TunSection {
            width: parent.width
        }
        Section {
            objectName: "outboundSection"
            width: parent.width
            title: NetworkTexts.outbound

            ConfigToggleItem {
                objectName: "disableKeepAliveItem"
                title: NetworkTexts.disableKeepAlive
                binding: networkState.disableKeepAlive
            }
            NumberItem {
                objectName: "keepAliveIdleItem"
                number: networkState.keepAliveIdle
            }
            NumberItem {
                objectName: "keepAliveIntervalItem"
                number: networkState.keepAliveInterval
            }
        }
    }
}
