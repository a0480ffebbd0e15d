import QtQuick
import Tovrin.Ui
import Tovrin.Views

// The user agents page: Default, then the strings sent to subscription
// servers, the one in use checked. A tap chooses; the pencil or the row's
// context menu edits, the menu deletes after a question. From two strings
// on, sort mode lets them be dragged (Default stays first). Every change is
// written at once.
CommonScaffold {
    id: page
    objectName: "userAgentsView"
    readonly property UserAgentsViewState agentsState: viewState
    // No value chosen: the application's own user agent.
    readonly property bool defaultChosen: viewState.chosen === undefined || viewState.chosen === null

    UserAgentsViewState {
        id: viewState
    }

    title: GeneralTexts.userAgent
    sortable: viewState.sortable
    actions: [{
            glyph: Glyphs.addCircle,
            tooltip: ViewTexts.add,
            onPressed: () => viewState.add(),
            isLoading: false,
            isSelected: false
        }]

    body: Component {
        Flickable {
            id: body
            objectName: "userAgentsBody"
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

                property Item defaultCheck: Item {
                    implicitWidth: 24
                    implicitHeight: 24
                    SelectionCheck {
                        objectName: "defaultCheck"
                    }
                }

                ItemPositionProvider {
                    width: parent.width
                    height: defaultRow.implicitHeight
                    position: ListKit.positionOf(0, viewState.entries.length + 1)

                    DecorationListItem {
                        id: defaultRow
                        objectName: "defaultRow"
                        width: parent.width
                        title: GeneralTexts.defaultText
                        leading: page.defaultChosen ? column.defaultCheck : null
                        tapAction: () => viewState.select(null)
                    }
                }

                ReorderableList {
                    id: agents
                    objectName: "userAgentList"
                    width: parent.width
                    height: contentHeight
                    interactive: false
                    model: viewState.entries
                    onReorder: (from, to) => viewState.reorder(from, to)
                    rowDelegate: SortableItem {
                        id: slot
                        property var model
                        readonly property string entry: model.modelData
                        readonly property bool chosen: viewState.chosen === entry
                        objectName: "agentRow_" + index
                        width: agents.width
                        implicitHeight: row.implicitHeight

                        property Item titleLabel: TooltipLabel {
                            objectName: "agentText"
                            text: slot.entry
                            maxLines: 2
                        }
                        property Item checkBox: Item {
                            implicitWidth: 24
                            implicitHeight: 24
                            SelectionCheck {
                                objectName: "agentCheck"
                            }
                        }
                        property Item detail: DetailButton {
                            objectName: "agentEdit"
                            tooltip: GeneralTexts.edit
                            editAction: () => viewState.edit(slot.entry)
                        }

                        ContextMenuRegion {
                            objectName: "agentMenu"
                            width: parent.width
                            height: row.implicitHeight
                            entries: [{
                                    label: GeneralTexts.edit,
                                    glyph: Glyphs.pencil,
                                    onPressed: () => viewState.edit(slot.entry)
                                }, {
                                    label: GeneralTexts.deleteLabel,
                                    glyph: Glyphs.removeCircle,
                                    destructive: true,
                                    onPressed: () => viewState.remove(slot.entry)
                                }]

                            ItemPositionProvider {
                                width: parent.width
                                height: row.implicitHeight
                                position: ListKit.positionOf(slot.index + 1, agents.count + 1)

                                DecorationListItem {
                                    id: row
                                    objectName: "agentRowItem"
                                    width: parent.width
                                    title: slot.titleLabel
                                    leading: slot.chosen ? slot.checkBox : null
                                    trailing: slot.detail
                                    tapAction: () => viewState.select(slot.entry)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
