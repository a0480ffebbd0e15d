import QtQuick
import Tovrin.Ui
import Tovrin.ServiceScreens

// A service page of many cards whose refresh runs until the test ends it.
TovrinPage {
    id: probe
    property int refreshes: 0
    property QtObject operation: QtObject {
        property bool running: false
        signal finished
    }

    function startRefresh(): QtObject {
        refreshes += 1
        operation.running = true
        return operation
    }
    function endRefresh() {
        operation.running = false
        operation.finished()
    }

    title: TovrinTexts.vpnServer
    refreshAction: startRefresh
    bottomView: bottom

    Repeater {
        model: 24
        TovrinCard {
            id: card
            required property int index
            width: parent ? parent.width : 0
            AppText {
                width: card.availableWidth
                wrapMode: Text.Wrap
                text: TovrinTexts.noServers
            }
        }
    }

    Component {
        id: bottom
        TovrinPrimaryButton {
            text: TovrinTexts.retry
        }
    }
}
