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
    id: generalPage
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
                    footer: GeneralTexts.silentLaunchDesc + "\n" + GeneralTexts.autoRunDesc + "\n"
                            + GeneralTexts.onDemandDesc

                    ConfigToggleItem {
                        objectName: "autoLaunchRow"
                        title: GeneralTexts.autoLaunch
                        binding: generalPage.generalState.autoLaunch
                    }
                    ConfigToggleItem {
                        objectName: "silentLaunchRow"
                        title: GeneralTexts.silentLaunch
                        binding: generalPage.generalState.silentLaunch
                    }
                    ConfigToggleItem {
                        objectName: "autoRunRow"
                        title: GeneralTexts.autoRun
                        binding: generalPage.generalState.autoRun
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
                        // Without a tray icon the close button quits, whatever the switch says.
                        subtitle: generalPage.generalState.trayShown ? "" : GeneralTexts.minimizeOnExitNoTray
                        binding: generalPage.generalState.minimizeOnExit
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
                            const ua = generalPage.generalState.globalUa
                            const chosen = ua !== null ? ua.value : ""
                            return chosen ? chosen : fallback
                        }
                        page: Component {
                            UserAgentsView {}
                        }
                    }
                    ConfigToggleItem {
                        objectName: "checkCertificateRow"
                        title: GeneralTexts.checkCertificate
                        binding: generalPage.generalState.checkCertificate
                    }
                }

                Section {
                    objectName: "inboundSection"
                    width: parent.width
                    title: GeneralTexts.inbound
                    footer: GeneralTexts.externalControllerDesc + "\n" + GeneralTexts.authenticationDesc

                    ListItem {
                        id: portRow
                        objectName: "portRow"
                        title: GeneralTexts.port
                        subtitle: {
                            const port = generalPage.generalState.mixedPort
                            return port !== null ? String(port.value) : ""
                        }
                        tapAction: () => Sheets.showFormSheet(portRow, generalPage.portForm, () => {})
                    }
                    ConfigToggleItem {
                        objectName: "allowLanRow"
                        title: GeneralTexts.allowLan
                        binding: generalPage.generalState.allowLan
                    }
                    ConfigToggleItem {
                        objectName: "externalControllerRow"
                        title: GeneralTexts.externalController
                        binding: generalPage.generalState.externalController
                    }
                    Repeater {
                        model: generalPage.generalState.controllerOpen ? 1 : 0
                        ConfigTextItem {
                            objectName: "controllerSecretRow"
                            title: GeneralTexts.externalControllerSecret
                            binding: generalPage.generalState.secret
                            obscure: true
                            maxLength: generalPage.generalState.secretMaxLength
                            normalizer: text => generalPage.generalState.trimmed(text)
                        }
                    }
                    ConfigToggleItem {
                        objectName: "authenticationRow"
                        title: GeneralTexts.authentication
                        binding: generalPage.generalState.authentication
                    }
                    Repeater {
                        model: generalPage.generalState.authenticationEnabled ? 1 : 0
                        ConfigTextItem {
                            objectName: "accountRow"
                            title: GeneralTexts.account
                            binding: generalPage.generalState.account
                            maxLength: generalPage.generalState.accountMaxLength
                            normalizer: text => generalPage.generalState.normalizeAccount(text)
                        }
                    }
                    Repeater {
                        model: generalPage.generalState.authenticationEnabled ? 1 : 0
                        ConfigTextItem {
                            objectName: "passwordRow"
                            title: GeneralTexts.password
                            binding: generalPage.generalState.password
                            obscure: true
                            maxLength: generalPage.generalState.passwordMaxLength
                            normalizer: text => generalPage.generalState.trimmed(text)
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
                        binding: generalPage.generalState.testUrl
                        maxLength: generalPage.generalState.testUrlMaxLength
                        resetValue: generalPage.generalState.defaultTestUrl
                        textValidator: text => generalPage.generalState.checkTestUrl(text)
                    }
                    ConfigToggleItem {
                        objectName: "unifiedDelayRow"
                        title: GeneralTexts.unifiedDelay
                        binding: generalPage.generalState.unifiedDelay
                    }
                    ConfigToggleItem {
                        objectName: "tcpConcurrentRow"
                        title: GeneralTexts.tcpConcurrent
                        binding: generalPage.generalState.tcpConcurrent
                    }
                    ConfigToggleItem {
                        objectName: "findProcessRow"
                        title: GeneralTexts.findProcessMode
                        binding: generalPage.generalState.findProcess
                    }
                    ConfigToggleItem {
                        objectName: "closeConnectionsRow"
                        title: GeneralTexts.autoCloseConnections
                        binding: generalPage.generalState.closeConnections
                    }
                    ConfigToggleItem {
                        objectName: "onlyStatisticsProxyRow"
                        title: GeneralTexts.onlyStatisticsProxy
                        binding: generalPage.generalState.onlyStatisticsProxy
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
                        binding: generalPage.generalState.ipv6
                    }
                    ListItem {
                        id: hostsRow
                        objectName: "hostsRow"
                        kind: ListItem.Open
                        title: "Hosts"
                        subtitle: {
                            // Read first, so the count follows the language too.
                            const none = GeneralTexts.none
                            const hosts = generalPage.generalState.hosts
                            return hosts !== null ? generalPage.generalState.hostsText(hosts.value) : none
                        }
                        page: Component {
                            MapEditView {
                                title: "Hosts"
                                items: {
                                    const hosts = generalPage.generalState.hosts
                                    return hosts !== null ? hosts.value : []
                                }
                            }
                        }
                        onChanged: result => {
                            if (generalPage.generalState.hosts !== null && Array.isArray(result))
                                generalPage.generalState.hosts.write(result)
                        }
                    }
                    ConfigToggleItem {
                        objectName: "appendSystemDnsRow"
                        title: GeneralTexts.appendSystemDns
                        binding: generalPage.generalState.appendSystemDns
                    }
                    ConfigToggleItem {
                        objectName: "geodataLoaderRow"
                        title: GeneralTexts.geodataLoader
                        binding: generalPage.generalState.geodataLoader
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
                        binding: generalPage.generalState.logLevel
                        options: generalPage.generalState.logLevels
                        textBuilder: level => generalPage.generalState.logLevelLabel(level)
                    }
                }
            }
        }
    }
}
