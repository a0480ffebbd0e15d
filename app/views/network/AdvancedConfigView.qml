import QtQuick
import Tovrin.Ui
import Tovrin.Views

// The advanced configuration: one section that opens the three expert
// editors of the app-wide settings, the network page, the DNS overrides
// and the added rules.
CommonScaffold {
    id: advanced
    objectName: "advancedConfigView"
    // The added rules page; its row opens it once it is given.
    property Component addedRulesPage: null

    title: NetworkTexts.advancedConfig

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
                        kind: advanced.addedRulesPage !== null ? ListItem.Open : ListItem.Plain
                        title: NetworkTexts.addedRules
                        page: advanced.addedRulesPage
                    }
                }
            }
        }
    }
}
