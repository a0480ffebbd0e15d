import QtQuick
import Tovrin.Ui
import Tovrin.Views

// The advanced configuration: one section that opens the three expert
// editors of the app-wide settings, the network page, the DNS overrides
// and the added rules.
CommonScaffold {
    id: advanced
    objectName: "advancedConfigView"

    title: NetworkTexts.advancedConfig

    // Escape goes back, as on the editors it opens.
    Keys.onEscapePressed: BaseNavigator.pop(advanced)

    body: Component {
        Flickable {
            id: body
            objectName: "advancedConfigBody"
            readonly property real topPadding: BuildContextExtension.contentTopPadding
            contentWidth: width
            contentHeight: topPadding + column.height + 16 + BottomInsetScope.value
            boundsBehavior: Flickable.StopAtBounds
            ScrollBehavior.bar: true

            Column {
                id: column
                x: 16
                y: body.topPadding
                width: body.width - 32

                Section {
                    objectName: "advancedConfigSection"
                    width: parent.width

                    ListItem {
                        objectName: "networkItem"
                        kind: ListItem.Open
                        title: NetworkTexts.network
                        page: Component {
                            NetworkView {}
                        }
                    }
                    ListItem {
                        objectName: "dnsItem"
                        kind: ListItem.Open
                        title: NetworkTexts.dns
                        page: Component {
                            DnsView {}
                        }
                    }
                    ListItem {
                        objectName: "addedRulesItem"
                        kind: ListItem.Open
                        title: NetworkTexts.addedRules
                        page: Component {
                            AddedRulesView {}
                        }
                    }
                }
            }
        }
    }
}
