import QtQuick
import Tovrin.Ui
import Tovrin.Views

// The excluded Wi-Fi networks page: the location permission the system may
// need before it reveals the Wi-Fi name, then the names on which the proxy
// pauses. A name is added or edited in the input dialog; its check box (or
// a tap while anything is selected) selects it, and the header then offers
// Delete and Select all. A row is moved by a long press and a drag, or from
// the keyboard with its handle. Every change is written at once.
CommonScaffold {
    id: page
    objectName: "onDemandView"
    readonly property OnDemandViewState demandState: viewState

    OnDemandViewState {
        id: viewState
    }

    title: GeneralTexts.onDemand

    body: Component {
        Flickable {
            id: body
            objectName: "onDemandBody"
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
                spacing: 8

                Section {
                    objectName: "prerequisites"
                    width: parent.width
                    title: GeneralTexts.prerequisites
                    footer: GeneralTexts.locationPermissionDesc

                    DecorationListItem {
                        objectName: "permissionRow"
                        title: TooltipLabel {
                            objectName: "permissionTitle"
                            text: GeneralTexts.locationPermission
                            maxLines: 2
                        }
                        trailing: AuthorizeButton {
                            objectName: "authorize"
                            granted: viewState.granted
                            pressAction: () => viewState.authorize()
                        }
                    }
                }

                ListHeader {
                    objectName: "ssidHeader"
                    width: parent.width
                    title: GeneralTexts.excludeSsids
                    actions: viewState.selecting ? [{
                            glyph: Glyphs.trash,
                            tooltip: GeneralTexts.deleteLabel,
                            onPressed: () => viewState.deleteSelected()
                        }, {
                            glyph: Glyphs.selectAll,
                            tooltip: GeneralTexts.selectAll,
                            onPressed: () => viewState.selectAll()
                        }] : [{
                            glyph: Glyphs.addCircle,
                            tooltip: ViewTexts.add,
                            onPressed: () => viewState.add()
                        }]
                }

                NullStatus {
                    objectName: "ssidsEmpty"
                    visible: viewState.ssids.length === 0
                    width: parent.width
                    height: visible ? 240 : 0
                    title: GeneralTexts.ssidsEmpty
                    illustration: NullStatusIllustration.Wifi
                }

                ReorderableList {
                    id: ssids
                    objectName: "ssidList"
                    visible: viewState.ssids.length > 0
                    width: parent.width
                    height: visible ? contentHeight : 0
                    interactive: false
                    longPressDrag: true
                    keyNavigationEnabled: false
                    model: viewState.ssids
                    onReorder: (from, to) => viewState.reorder(from, to)
                    rowDelegate: SortableItem {
                        id: slot
                        property var model
                        readonly property string ssid: model.modelData
                        objectName: "ssidRow_" + index
                        width: ssids.width
                        implicitHeight: row.implicitHeight

                        property Item titleLabel: TooltipLabel {
                            objectName: "ssidText"
                            text: slot.ssid
                            maxLines: 2
                        }

                        ItemPositionProvider {
                            width: parent.width
                            height: row.implicitHeight
                            position: ListKit.positionOf(slot.index, ssids.count)

                            SelectedDecorationListItem {
                                id: row
                                objectName: "ssidRowItem"
                                width: parent.width
                                title: slot.titleLabel
                                isSelected: viewState.selection.indexOf(slot.ssid) >= 0
                                selectionActive: viewState.selecting
                                selectAction: () => viewState.toggleSelected(slot.ssid)
                                pressAction: () => viewState.edit(slot.ssid)
                            }
                        }

                        // The keyboard's way to move a row: shown while it
                        // has the focus, then Space lifts and Up or Down move.
                        SortHandle {
                            objectName: "ssidHandle"
                            index: slot.index
                            anchors.right: parent.right
                            anchors.rightMargin: 48
                            anchors.verticalCenter: parent.verticalCenter
                            z: activeFocus ? 1 : -1
                            opacity: activeFocus ? 1 : 0
                        }
                    }
                }

                ListFooter {
                    objectName: "ssidFooter"
                    width: parent.width
                    footer: GeneralTexts.excludeSsidsDesc
                }
            }
        }
    }
}
