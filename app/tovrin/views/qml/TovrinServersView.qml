pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui
import Tovrin.ServiceScreens

// The server list: the node of the shown group is picked by a tap, the
// group by its chip (only with more than one), a search narrows the nodes,
// and the bar's action tests every node's latency.
TovrinPage {
    id: view
    objectName: "serversPage"

    readonly property TovrinServersViewState viewState: TovrinServersViewState {}

    title: TovrinTexts.chooseServer
    barAction: view.viewState.hasGroup ? {
        "glyph": TovrinGlyphs.gauge,
        "onPressed": view.testAll,
        "tooltip": TovrinTexts.testLatency,
        "isLoading": view.viewState.testing
    } : null

    function testAll() {
        view.viewState.testAll()
    }

    SearchField {
        id: search
        objectName: "serverSearch"
        width: parent ? parent.width : 0
        placeholderText: TovrinTexts.searchServers
        onChanged: text => view.viewState.query = text
    }

    Flickable {
        objectName: "groupChips"
        visible: view.viewState.groupNames.length > 1
        width: parent ? parent.width : 0
        height: visible ? chipRow.height : 0
        contentWidth: chipRow.width
        contentHeight: chipRow.height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Row {
            id: chipRow
            spacing: 8

            Repeater {
                model: view.viewState.groupNames

                T.AbstractButton {
                    id: chip
                    required property string modelData
                    readonly property bool chosen: modelData === view.viewState.shownGroup
                    objectName: "groupChip"
                    implicitWidth: implicitContentWidth + 28
                    implicitHeight: 34
                    checkable: false
                    checked: chosen
                    Accessible.name: modelData
                    onClicked: view.viewState.selectedGroup = modelData

                    background: Rectangle {
                        radius: height / 2
                        color: chip.chosen ? Theme.colors.primary : chip.SurfaceScope.raisedColor
                        border.width: chip.chosen ? 0 : 1
                        border.color: Theme.colors.outlineVariant
                    }
                    contentItem: AppText {
                        text: chip.modelData
                        textStyle: AppTextStyle.Subheadline
                        emphasized: chip.chosen
                        color: chip.chosen ? Theme.colors.onPrimary : Theme.colors.onSurface
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
        }
    }

    TovrinEmpty {
        objectName: "serversEmpty"
        visible: !view.viewState.hasGroup || view.viewState.nodes.count === 0
        width: parent ? parent.width : 0
        text: view.viewState.hasGroup ? TovrinTexts.noMatchingServers : TovrinTexts.noServers
    }

    Column {
        objectName: "serverNodes"
        visible: view.viewState.hasGroup && view.viewState.nodes.count > 0
        width: parent ? parent.width : 0
        spacing: 8

        Repeater {
            model: view.viewState.nodes

            TovrinCard {
                id: tile
                required property string name
                required property string displayName
                required property bool nested
                required property string subtitle
                required property var delay
                required property string delayText
                required property bool chosen
                readonly property color delayTint: {
                    // Read the colours again when the scheme changes.
                    void Theme.colors.error
                    return TovrinNodes.delayColor(tile.delay)
                }

                objectName: "serverNode"
                width: parent ? parent.width : 0
                tapAction: function() {
                    view.viewState.selectNode(tile.name)
                }
                selected: tile.chosen

                Item {
                    width: tile.availableWidth
                    implicitHeight: Math.max(36, names.implicitHeight)

                    CountryBadge {
                        id: badge
                        visible: !tile.nested
                        anchors.verticalCenter: parent.verticalCenter
                        name: tile.name
                        size: 36
                    }
                    Rectangle {
                        objectName: "nestedBadge"
                        visible: tile.nested
                        anchors.verticalCenter: parent.verticalCenter
                        width: 36
                        height: 36
                        radius: 18
                        color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.14)

                        GlyphIcon {
                            anchors.centerIn: parent
                            width: size
                            height: size
                            glyph: TovrinGlyphs.bolt
                            size: 20
                            fill: 1
                            color: Theme.colors.primary
                        }
                    }
                    Column {
                        id: names
                        x: 36 + 12
                        width: trailing.x - x - 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2

                        AppText {
                            objectName: "nodeName"
                            property bool ellipsisAllowed: true
                            width: parent.width
                            text: tile.displayName
                            emphasized: true
                            maximumLineCount: 1
                            elide: Text.ElideRight
                        }
                        AppText {
                            objectName: "nodeSubtitle"
                            property bool ellipsisAllowed: true
                            visible: tile.subtitle.length > 0
                            width: parent.width
                            text: tile.subtitle
                            textStyle: AppTextStyle.Footnote
                            color: Theme.colors.onSurfaceVariant
                            maximumLineCount: 1
                            elide: Text.ElideRight
                        }
                    }
                    Row {
                        id: trailing
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 10

                        AppText {
                            objectName: "nodeDelay"
                            anchors.verticalCenter: parent.verticalCenter
                            text: tile.delayText
                            textStyle: AppTextStyle.Footnote
                            emphasized: true
                            color: tile.delayTint
                        }
                        TovrinRadio {
                            anchors.verticalCenter: parent.verticalCenter
                            selected: tile.chosen
                        }
                    }
                }
            }
        }
    }
}
