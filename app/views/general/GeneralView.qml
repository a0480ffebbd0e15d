import QtQuick
import Tovrin.Ui
import Tovrin.Views

// The general settings: start-up, requests, the local listeners with their
// credentials, connection handling, core options and logging. Every row
// follows and writes its own field; the page itself follows only the two
// switches that add rows (the controller's secret below its switch, the
// account and password at the end of the inbound section). The secret and
// the password are never shown: their rows show the kit's mask and edit in
// a hidden field.
BaseScaffold {
    id: page
    objectName: "generalView"
    readonly property GeneralViewState generalState: viewState

    GeneralViewState {
        id: viewState
    }

    title: GeneralTexts.general

    property Component portForm: Component {
        PortForm {}
    }

    body: Component {
        Flickable {
            id: body
            objectName: "generalBody"
            readonly property real topPadding: BuildContextExtension.contentTopPadding
            contentWidth: width
            contentHeight: topPadding + column.height + 16 + (BottomInsetScope.value ?? 0)
            boundsBehavior: Flickable.StopAtBounds
            ScrollBehavior.bar: true

            Column {
                id: column
                x: 16
                y: body.topPadding
                width: body.width - 32
                spacing: 8

                Section {
                    objectName: "startupSection"
                    width: parent.width
                    title: GeneralTexts.startupAndBackground
                    footer: [GeneralTexts.silentLaunchDesc, GeneralTexts.autoRunDesc, GeneralTexts.onDemandDesc].join("\n")

                    ConfigToggleItem {
                        objectName: "autoLaunchRow"
                        title: GeneralTexts.autoLaunch
                        binding: viewState.autoLaunch
                    }
                    ConfigToggleItem {
                        objectName: "silentLaunchRow"
                        title: GeneralTexts.silentLaunch
                        binding: viewState.silentLaunch
                    }
                    ConfigToggleItem {
                        objectName: "autoRunRow"
                        title: GeneralTexts.autoRun
                        binding: viewState.autoRun
                    }
                    ListItem {
                        objectName: "onDemandRow"
                        kind: ListItem.Open
                        title: GeneralTexts.onDemand
                        page: Component {
                            OnDemandView {}
                        }
                    }
                    ConfigToggleItem {
                        objectName: "minimizeOnExitRow"
                        title: GeneralTexts.minimizeOnExit
                        binding: viewState.minimizeOnExit
                    }
                }

                Section {
                    objectName: "requestsSection"
                    width: parent.width
                    title: GeneralTexts.requestsAndUpdates
                    footer: GeneralTexts.checkCertificateDesc

                    ListItem {
                        objectName: "userAgentRow"
                        kind: ListItem.Open
                        title: GeneralTexts.userAgent
                        subtitle: {
                            // Follows the language too.
                            const fallback = GeneralTexts.defaultText
                            const chosen = viewState.globalUa !== null ? viewState.globalUa.value : ""
                            return chosen ? chosen : fallback
                        }
                        page: Component {
                            UserAgentsView {}
                        }
                    }
                    ConfigToggleItem {
                        objectName: "checkCertificateRow"
                        title: GeneralTexts.checkCertificate
                        binding: viewState.checkCertificate
                    }
                }

                Section {
                    objectName: "inboundSection"
                    width: parent.width
                    title: GeneralTexts.inbound
                    footer: [GeneralTexts.externalControllerDesc, GeneralTexts.authenticationDesc].join("\n")

                    ListItem {
                        id: portRow
                        objectName: "portRow"
                        title: GeneralTexts.port
                        subtitle: viewState.mixedPort !== null ? String(viewState.mixedPort.value) : ""
                        tapAction: () => Sheets.showFormSheet(portRow, page.portForm, () => {})
                    }
                    ConfigToggleItem {
                        objectName: "allowLanRow"
                        title: GeneralTexts.allowLan
                        binding: viewState.allowLan
                    }
                    ConfigToggleItem {
                        objectName: "externalControllerRow"
                        title: GeneralTexts.externalController
                        binding: viewState.externalController
                    }
                    Repeater {
                        model: viewState.controllerOpen ? 1 : 0
                        ConfigTextItem {
                            objectName: "controllerSecretRow"
                            title: GeneralTexts.externalControllerSecret
                            binding: viewState.secret
                            obscure: true
                            maxLength: viewState.secretMaxLength
                            normalizer: text => viewState.trimmed(text)
                        }
                    }
                    ConfigToggleItem {
                        objectName: "authenticationRow"
                        title: GeneralTexts.authentication
                        binding: viewState.authentication
                    }
                    Repeater {
                        model: viewState.authenticationEnabled ? 1 : 0
                        ConfigTextItem {
                            objectName: "accountRow"
                            title: GeneralTexts.account
                            binding: viewState.account
                            maxLength: viewState.accountMaxLength
                            normalizer: text => viewState.normalizeAccount(text)
                        }
                    }
                    Repeater {
                        model: viewState.authenticationEnabled ? 1 : 0
                        ConfigTextItem {
                            objectName: "passwordRow"
                            title: GeneralTexts.password
                            binding: viewState.password
                            obscure: true
                            maxLength: viewState.passwordMaxLength
                            normalizer: text => viewState.trimmed(text)
                        }
                    }
                }

                Section {
                    objectName: "connectionSection"
                    width: parent.width
                    title: GeneralTexts.connection
                    footer: GeneralTexts.autoCloseConnectionsDesc

                    ConfigTextItem {
                        objectName: "testUrlRow"
                        title: GeneralTexts.testUrl
                        binding: viewState.testUrl
                        maxLength: viewState.testUrlMaxLength
                        resetValue: viewState.defaultTestUrl
                        textValidator: text => viewState.checkTestUrl(text)
                    }
                    ConfigToggleItem {
                        objectName: "unifiedDelayRow"
                        title: GeneralTexts.unifiedDelay
                        binding: viewState.unifiedDelay
                    }
                    ConfigToggleItem {
                        objectName: "tcpConcurrentRow"
                        title: GeneralTexts.tcpConcurrent
                        binding: viewState.tcpConcurrent
                    }
                    ConfigToggleItem {
                        objectName: "findProcessRow"
                        title: GeneralTexts.findProcessMode
                        binding: viewState.findProcess
                    }
                    ConfigToggleItem {
                        objectName: "closeConnectionsRow"
                        title: GeneralTexts.autoCloseConnections
                        binding: viewState.closeConnections
                    }
                    ConfigToggleItem {
                        objectName: "onlyStatisticsProxyRow"
                        title: GeneralTexts.onlyStatisticsProxy
                        binding: viewState.onlyStatisticsProxy
                    }
                }

                Section {
                    objectName: "coreSection"
                    width: parent.width
                    title: GeneralTexts.core
                    footer: GeneralTexts.ipv6Desc

                    ConfigToggleItem {
                        objectName: "ipv6Row"
                        // The protocol's name, the same in every language.
                        title: "IPv6"
                        binding: viewState.ipv6
                    }
                    ListItem {
                        id: hostsRow
                        objectName: "hostsRow"
                        kind: ListItem.Open
                        title: "Hosts"
                        subtitle: {
                            // Read first, so the count follows the language too.
                            const none = GeneralTexts.none
                            return viewState.hosts !== null ? viewState.hostsText(viewState.hosts.value) : none
                        }
                        page: Component {
                            MapEditView {
                                title: "Hosts"
                                items: viewState.hosts !== null ? viewState.hosts.value : []
                            }
                        }
                        onChanged: result => {
                            if (viewState.hosts !== null && Array.isArray(result))
                                viewState.hosts.write(result)
                        }
                    }
                    ConfigToggleItem {
                        objectName: "appendSystemDnsRow"
                        title: GeneralTexts.appendSystemDns
                        binding: viewState.appendSystemDns
                    }
                    ConfigToggleItem {
                        objectName: "geodataLoaderRow"
                        title: GeneralTexts.geodataLoader
                        binding: viewState.geodataLoader
                    }
                }

                Section {
                    objectName: "logsSection"
                    width: parent.width
                    title: GeneralTexts.logsAndDiagnostics
                    footer: GeneralTexts.logcatDesc

                    ConfigOptionsItem {
                        objectName: "logLevelRow"
                        title: GeneralTexts.logLevel
                        binding: viewState.logLevel
                        options: viewState.logLevels
                        textBuilder: level => viewState.logLevelLabel(level)
                    }
                }
            }
        }
    }
}
