import QtQuick
import Tovrin.Ui
import Tovrin.ServiceScreens

// Every branded control in its looks, for the text-fit check, the pixel
// tests and the screenshots: one column on a phone, two on a desktop.
Item {
    id: gallery
    property var loadingValue
    property var staleLoadingValue
    property var staleErrorValue
    property var dataValue
    property string periodLabel
    // Node names as subscriptions write them; undefined for no node.
    property var nodeNames: []
    property int presses: 0
    property int retries: 0
    readonly property bool wide: width >= 800
    readonly property real columnWidth: wide ? (width - 3 * 16) / 2 : width - 2 * 16

    function press() {
        presses += 1
    }
    function retry() {
        retries += 1
    }

    Flickable {
        id: flick
        objectName: "galleryFlick"
        anchors.fill: parent
        contentWidth: width
        contentHeight: grid.height + 32
        clip: true

        Grid {
            id: grid
            x: 16
            y: 16
            columns: gallery.wide ? 2 : 1
            columnSpacing: 16
            rowSpacing: 16

            Column {
                width: gallery.columnWidth
                spacing: 12

                Row {
                    spacing: 16
                    TovrinBrandTitle {
                        objectName: "brandTitle"
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    TovrinLogo {
                        objectName: "logo"
                        size: 48
                    }
                    TovrinLogo {
                        objectName: "missingLogo"
                        size: 48
                        source: "qrc:/missing/tovrin_logo.png"
                    }
                }
                TovrinCard {
                    objectName: "selectedCard"
                    width: parent.width
                    selected: true
                    tapAction: gallery.press
                    Row {
                        spacing: 12
                        TovrinRadio {
                            objectName: "selectedRadio"
                            selected: true
                        }
                        AppText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: TovrinTexts.vpnServer
                            emphasized: true
                        }
                    }
                }
                TovrinCard {
                    objectName: "plainCard"
                    width: parent.width
                    tapAction: gallery.press
                    Row {
                        spacing: 12
                        TovrinRadio {
                            objectName: "emptyRadio"
                        }
                        AppText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: TovrinTexts.stateOff
                        }
                    }
                }
                TovrinSelectCard {
                    objectName: "selectCard"
                    width: parent.width
                    selected: true
                    tapAction: gallery.press
                    TovrinPriceBox {
                        objectName: "priceBox"
                        width: gallery.columnWidth
                        amount: 1999
                        suffix: gallery.periodLabel
                    }
                }
                Row {
                    spacing: 12
                    Repeater {
                        model: gallery.nodeNames
                        CountryBadge {
                            required property var modelData
                            required property int index
                            objectName: "badge" + index
                            name: modelData
                            size: 36
                        }
                    }
                }
                Row {
                    spacing: 12
                    StatePill {
                        objectName: "statePillOff"
                    }
                    StatePill {
                        objectName: "statePillOn"
                        running: true
                    }
                }
                WavesPainter {
                    objectName: "waves"
                    width: parent.width
                    height: 90
                    color: Theme.colors.primary
                }
            }

            Column {
                width: gallery.columnWidth
                spacing: 12

                TovrinPrimaryButton {
                    objectName: "primaryButton"
                    width: parent.width
                    text: TovrinTexts.retry
                    pressAction: gallery.press
                }
                TovrinPrimaryButton {
                    objectName: "busyButton"
                    width: parent.width
                    text: TovrinTexts.retry
                    busy: true
                    pressAction: gallery.press
                }
                TovrinPrimaryButton {
                    objectName: "plainButton"
                    width: parent.width
                    text: TovrinTexts.retry
                }
                TovrinErrorBanner {
                    objectName: "errorBanner"
                    width: parent.width
                    message: TovrinTexts.syncingSubscription
                }
                TovrinEmpty {
                    objectName: "empty"
                    width: parent.width
                    text: TovrinTexts.noServers
                }
                TovrinAsync {
                    objectName: "asyncLoading"
                    width: parent.width
                    value: gallery.loadingValue
                    retryAction: gallery.retry
                    delegate: trafficText
                }
                TovrinAsync {
                    objectName: "asyncStaleLoading"
                    width: parent.width
                    value: gallery.staleLoadingValue
                    retryAction: gallery.retry
                    delegate: trafficText
                }
                TovrinAsync {
                    objectName: "asyncStaleError"
                    width: parent.width
                    value: gallery.staleErrorValue
                    retryAction: gallery.retry
                    delegate: trafficText
                }
                TovrinAsync {
                    objectName: "asyncData"
                    width: parent.width
                    value: gallery.dataValue
                    retryAction: gallery.retry
                    delegate: trafficText
                }
            }
        }
    }

    Component {
        id: trafficText
        AppText {
            property var loaded
            objectName: "asyncLoadedText"
            text: loaded === undefined ? "" : TovrinKit.formatTraffic(loaded)
            textStyle: AppTextStyle.Headline
        }
    }
}
