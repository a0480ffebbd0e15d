import QtQuick
import Tovrin.Ui
import Tovrin.Views

// The page both editors share, in the kit's page frame: the title, the back
// button where the page can go back, and the page's actions; the entries as
// a reorderable list of selectable rows, or "No data". Back clears a
// selection first; otherwise the page closes with the working list or map.
// The page stores nothing: its opener compares and saves.
CommonScaffold {
    id: page
    property bool isMap: false
    property var items: []
    // entry (a text, or [key, value]) => row title / subtitle text.
    property var titleBuilder: entry => page.isMap ? entry[0] : entry
    property var subtitleBuilder: entry => page.isMap ? entry[1] : ""
    // The list editor's check of one text: a message, or null.
    property var validator: null
    readonly property EditViewState editState: viewState
    // The reorderable list, once the body has made it.
    property Item list: null
    // Asked to add, or to edit the entry (a text, or [key, value]).
    signal addRequested
    signal editRequested(var entry)

    implicitWidth: 400
    implicitHeight: 600
    focus: true
    actions: page.pageActions

    EditViewState {
        id: viewState
        isMap: page.isMap
        items: page.items
    }

    Component.onCompleted: viewState.attach(page)

    function overlays() {
        return KitOverlays.of(page)
    }

    function close() {
        overlays().close(page, viewState.result())
    }

    // Back: true lets the navigator pop the page (a drag-back route brings
    // its result function along).
    function handleBack() {
        if (!viewState.back())
            return false
        if (viewState.dragBack)
            return true
        page.close()
        return false
    }

    function messageOf(entry) {
        if (page.isMap || typeof page.validator !== "function")
            return null
        const check = page.validator
        const message = check(entry)
        return message === undefined || message === null || message === "" ? null : message
    }

    function titleOf(entry) {
        const build = page.titleBuilder
        return build(entry)
    }

    function subtitleOf(entry) {
        const build = page.subtitleBuilder
        return build(entry)
    }

    function entryOf(model) {
        return page.isMap ? [model.key, model.value] : model.key
    }

    readonly property var pageActions: viewState.selecting ? [{
                glyph: Glyphs.trash,
                tooltip: ViewTexts.deleteLabel,
                onPressed: () => viewState.askDelete(page.title),
                isLoading: false,
                isSelected: false
            }, {
                glyph: Glyphs.selectAll,
                tooltip: ViewTexts.selectAll,
                onPressed: () => viewState.selectAll(),
                isLoading: false,
                isSelected: false
            }] : (viewState.hasChanges ? [{
                glyph: Glyphs.resetArrow,
                tooltip: ViewTexts.reset,
                onPressed: () => viewState.askReset(),
                isLoading: false,
                isSelected: false
            }] : []).concat([{
                glyph: Glyphs.addCircle,
                tooltip: ViewTexts.add,
                onPressed: () => page.addRequested(),
                isLoading: false,
                isSelected: false
            }])

    Keys.onEscapePressed: {
        if (page.handleBack())
            BaseNavigator.pop(page)
    }

    CommonPopScope {
        anchors.fill: parent
        popHandler: viewState.selecting || !viewState.dragBack ? page.handleBack : null
    }

    body: Component {
        FocusScope {
            objectName: "editBody"
            focus: true

            NullStatus {
                objectName: "editEmpty"
                anchors.fill: parent
                anchors.topMargin: BuildContextExtension.contentTopPadding
                visible: viewState.count === 0
                title: ViewTexts.noData
                illustration: NullStatusIllustration.Data
            }

            ReorderableList {
                id: rows
                objectName: "editList"
                x: 16
                width: parent.width - 32
                height: parent.height
                topMargin: BuildContextExtension.contentTopPadding
                bottomMargin: 16 + BottomInsetScope.value
                visible: viewState.count > 0
                focus: true
                keyNavigationEnabled: false
                longPressDrag: true
                model: viewState.model
                onReorder: (from, to) => viewState.reorder(from, to)
                Component.onCompleted: page.list = rows
                rowDelegate: SortableItem {
                    id: slot
                    property var model
                    readonly property var entry: page.entryOf(model)
                    readonly property var message: page.messageOf(entry)
                    objectName: "editRow_" + model.entryId
                    implicitHeight: row.implicitHeight
                    width: rows.width

                    // The list editor's issue, in the scheme's error colour.
                    property Item issueText: AppText {
                        objectName: "entryIssue"
                        text: slot.message !== null ? slot.message : ""
                        textStyle: AppTextStyle.Subheadline
                        color: Theme.colors.error
                        wrapMode: Text.Wrap
                    }

                    ItemPositionProvider {
                        width: parent.width
                        height: row.implicitHeight
                        position: ListKit.positionOf(slot.index, rows.count)

                        SelectedDecorationListItem {
                            id: row
                            objectName: "editRowItem"
                            width: parent.width
                            title: page.titleOf(slot.entry)
                            subtitle: page.isMap ? page.subtitleOf(slot.entry)
                                                 : (slot.message !== null ? slot.issueText : null)
                            isSelected: viewState.selection.indexOf(slot.model.entryId) >= 0
                            selectionActive: viewState.selecting
                            selectAction: () => viewState.toggleSelected(slot.model.entryId)
                            pressAction: () => page.editRequested(slot.entry)
                            // Return on the focused row does what a tap does: edit
                            // it, or toggle it while selecting (Space presses the
                            // card as well).
                            Keys.onReturnPressed: row.runTap()
                            Keys.onEnterPressed: row.runTap()
                            function runTap() {
                                const action = row.tapAction
                                if (typeof action === "function")
                                    action()
                            }
                        }
                    }

                    // The keyboard's way to move a row: shown while it has the focus
                    // (Tab from the row), then Space lifts and Up or Down move it.
                    SortHandle {
                        objectName: "editRowHandle"
                        index: slot.index
                        anchors.right: parent.right
                        anchors.rightMargin: 48
                        anchors.verticalCenter: parent.verticalCenter
                        z: activeFocus ? 1 : -1
                        opacity: activeFocus ? 1 : 0
                    }
                }
            }
        }
    }
}
