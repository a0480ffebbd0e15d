import QtQuick
import Tovrin.Ui
import Tovrin.Views

// A pick list shown in a sheet: items in titled sections, each a card row
// with its label and an optional second line. A pick is reported at once
// through `selectAction(value)` and the item slides out, so several can be
// picked one after another; the sheet closes itself when nothing is left.
// From 10 items a search field filters by label and second line; typing
// goes to it, Tab reaches the rows, Return picks the focused row and Escape
// closes the sheet.
FocusScope {
    id: sheet
    objectName: "selectionSheet"
    property string title
    // [{title, items: [{key, value, label, subtitle}]}]
    property alias sections: sheetState.sections
    property var selectAction: null
    readonly property SelectionSheetState sheetState: sheetState
    readonly property Item searchField: search

    implicitWidth: 400
    implicitHeight: 600
    focus: true

    SelectionSheetState {
        id: sheetState
        onSelected: value => {
            const action = sheet.selectAction
            if (typeof action === "function")
                action(value)
        }
        onCloseRequested: sheet.close()
    }

    function overlays() {
        return KitOverlays.of(sheet)
    }

    function close() {
        sheetState.close()
        overlays().close(sheet, undefined)
    }

    Component.onCompleted: {
        if (sheetState.searchOffered)
            search.forceActiveFocus()
    }
    Component.onDestruction: sheetState.close()

    Keys.onEscapePressed: sheet.close()
    // Typing anywhere in the sheet goes on in the search field.
    Keys.onPressed: event => {
        if (!search.visible || search.activeFocus || event.text.length === 0 || event.text === " ")
            return
        if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
            return
        if (event.text.charCodeAt(0) < 32 || event.text.charCodeAt(0) === 127)
            return
        search.forceActiveFocus()
        search.insert(search.cursorPosition, event.text)
        sheetState.query = search.text
        event.accepted = true
    }

    Item {
        id: bar
        objectName: "selectionBar"
        width: parent.width
        height: 56

        AppText {
            objectName: "selectionTitle"
            x: 16
            width: parent.width - 32
            anchors.verticalCenter: parent.verticalCenter
            text: sheet.title
            textStyle: AppTextStyle.Title3
            emphasized: true
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    SearchField {
        id: search
        objectName: "selectionSearch"
        x: 16
        y: bar.height
        width: parent.width - 32
        visible: sheetState.searchOffered
        activeFocusOnTab: visible
        onChanged: text => sheetState.query = text
    }

    NullStatus {
        objectName: "selectionEmpty"
        y: list.y
        width: parent.width
        height: parent.height - y
        visible: sheetState.showsEmpty
        title: ""
        illustration: NullStatusIllustration.Data
    }

    Flickable {
        id: list
        objectName: "selectionList"
        ScrollBehavior.bar: true
        y: search.visible ? search.y + search.height + 8 : bar.height
        width: parent.width
        height: parent.height - y
        visible: !sheetState.showsEmpty
        contentWidth: width
        contentHeight: sections.height + 16
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        // Taken once: in a snap sheet it lets a drag expand the sheet before
        // the list scrolls, and hands the drag back to the sheet at the top.
        property ScrollController controller: null
        Component.onCompleted: {
            controller = ScrollControllers.sheetScrollController(list)
            controller.view = list
        }

        AnimatedEntries {
            id: sections
            objectName: "selectionSections"
            x: 16
            width: list.width - 32
            keyRole: "key"
            model: sheetState.shownSections
            delegate: Component {
                AnimatedSection {
                    id: section
                    required property var modelData
                    objectName: "selectionSection_" + modelData.key
                    width: sections.width
                    title: modelData.title
                    keyRole: "key"
                    model: modelData.items
                    delegate: Component {
                        Item {
                            id: item
                            required property var modelData
                            objectName: "selectionItem_" + modelData.key
                            width: section.width
                            implicitHeight: row.implicitHeight
                            height: implicitHeight

                            function pick() {
                                sheetState.select(item.modelData.key)
                            }

                            // The row's card takes the focus on Tab and
                            // presses on Space; Return reaches it here.
                            Keys.onReturnPressed: item.pick()
                            Keys.onEnterPressed: item.pick()

                            // The label on one line and the second line on
                            // at most two, each cut with an ellipsis and
                            // shown whole in a tooltip.
                            DecorationListItem {
                                id: row
                                width: parent.width
                                title: TooltipLabel {
                                    objectName: "selectionLabel"
                                    text: item.modelData.label
                                    maxLines: 1
                                }
                                subtitle: item.modelData.subtitle === undefined || item.modelData.subtitle === null ? null : subtitleLabel
                                tapAction: () => item.pick()
                                property Item subtitleLabel: TooltipLabel {
                                    objectName: "selectionSubtitle"
                                    text: item.modelData.subtitle ?? ""
                                    maxLines: 2
                                    textStyle: AppTextStyle.Subheadline
                                    color: row.subtitleColor
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
