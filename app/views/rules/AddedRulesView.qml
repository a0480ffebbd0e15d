import QtQuick
import Tovrin.Ui
import Tovrin.Views

// The added rules page: the user's own rules, put into every profile, in
// their order. The search narrows the list (and stops reordering while it
// does); a tap edits a rule in the rule form, the bar adds one or opens the
// quick actions, and with a selection the bar deletes or selects the shown
// rules. Back clears a selection first. Return on a row edits it, Space
// toggles it while selecting, and a row's sort handle moves it by keys.
CommonScaffold {
    id: page
    objectName: "addedRulesView"
    readonly property AddedRulesState rulesState: pageState
    readonly property real ruleItemHeight: (MeasureScope.measure ? MeasureScope.measure.listTitleHeight
                                                                   + MeasureScope.measure.listSubtitleHeight : 42) + 14
    // The rule the form edits; undefined to add.
    property var formRule: undefined
    property Item ruleList: null

    AddedRulesState {
        id: pageState
    }

    title: RuleKit.addedRules
    searchState: ({onSearch: text => pageState.search(text)})
    actions: pageState.selecting ? [] : [{
            glyph: Glyphs.addCircle,
            tooltip: RuleKit.add,
            onPressed: () => page.addOrUpdate(undefined),
            isLoading: false,
            isSelected: false
        }, {
            glyph: RuleKit.listGlyph,
            tooltip: RuleKit.quickActions,
            onPressed: () => page.showQuickActions(),
            isLoading: false,
            isSelected: false
        }]
    // Kept in the bar while searching too: they act on the shown rules.
    selectionActions: pageState.selecting ? [{
            glyph: Glyphs.trash,
            tooltip: RuleKit.deleteLabel,
            onPressed: () => pageState.askDelete(),
            isLoading: false,
            isSelected: false
        }, {
            glyph: Glyphs.selectAll,
            tooltip: RuleKit.selectAll,
            onPressed: () => pageState.selectAll(),
            isLoading: false,
            isSelected: false
        }] : []

    property Component ruleForm: Component {
        RuleForm {
            rule: page.formRule
        }
    }
    property Component presetSheet: Component {
        RulePresetSheet {
            confirmHandler: rules => pageState.putAll(rules)
        }
    }

    // `_handleAddOrUpdate`: the rule that comes back is stored while the
    // page is still there; a new one goes first, an edited one stays put.
    function addOrUpdate(rule) {
        page.formRule = rule
        Sheets.showFormSheet(page, page.ruleForm, result => {
            if (result !== undefined && result !== null && page !== null && page.rulesState !== null)
                page.rulesState.put(result)
        })
    }

    function showQuickActions() {
        Sheets.showSheet(page, page.presetSheet)
    }

    function edit(ruleKey) {
        const rule = pageState.ruleOf(ruleKey)
        if (rule !== undefined)
            page.addOrUpdate(rule)
    }

    // Typing on the page goes to the search.
    Keys.onPressed: event => {
        if (event.text.length === 1 && event.text.charCodeAt(0) > 32
                && (event.modifiers & ~Qt.ShiftModifier & ~Qt.KeypadModifier) === 0 && !page.isSearching) {
            page.enterSearch()
            Qt.callLater(() => page.search(event.text))
            event.accepted = true
        }
    }

    // Escape clears a selection first, then leaves the search, then goes
    // back.
    Keys.onEscapePressed: {
        if (pageState.selecting)
            pageState.back()
        else if (page.isSearching)
            page.handleExitSearching()
        else
            BaseNavigator.pop(page)
    }

    CommonPopScope {
        anchors.fill: parent
        popHandler: pageState.selecting ? () => pageState.back() : null
    }

    body: Component {
        NullStatusSwitcher {
            objectName: "rulesSwitcher"
            isLoading: pageState.loading
            isEmpty: pageState.count === 0
            isSearching: pageState.searching
            empty: Component {
                NullStatus {
                    objectName: "rulesEmpty"
                    title: RuleKit.noRules
                    illustration: NullStatusIllustration.Rules
                }
            }
            child: Component {
                ReorderableList {
                    id: rows
                    objectName: "ruleList"
                    topMargin: BuildContextExtension.contentTopPadding
                    bottomMargin: 16 + BottomInsetScope.value
                    focus: true
                    keyNavigationEnabled: true
                    longPressDrag: !pageState.searching
                    model: pageState.model
                    Component.onCompleted: page.ruleList = rows
                    onReorder: (from, to) => pageState.reorder(from, to)
                    rowDelegate: SortableItem {
                        id: slot
                        property var model
                        objectName: "ruleRow_" + model.ruleKey
                        implicitHeight: page.ruleItemHeight
                        height: page.ruleItemHeight
                        width: rows.width
                        activeFocusOnTab: true

                        Keys.onReturnPressed: page.edit(slot.model.ruleKey)
                        Keys.onEnterPressed: page.edit(slot.model.ruleKey)
                        Keys.onSpacePressed: {
                            if (pageState.selecting)
                                pageState.toggleSelected(slot.model.ruleKey)
                        }

                        ItemPositionProvider {
                            x: 16
                            width: parent.width - 32
                            height: parent.height
                            position: ListKit.positionOf(slot.index, rows.count)

                            RuleItem {
                                objectName: "ruleItem"
                                anchors.fill: parent
                                rule: slot.model.record
                                selectionMode: pageState.selecting
                                selectedAction: () => pageState.toggleSelected(slot.model.ruleKey)
                                editAction: () => page.edit(slot.model.ruleKey)
                                infoAction: () => pageState.showInvalidInfo(slot.model.ruleKey)
                            }
                        }

                        // The keyboard's way to move a rule (not while
                        // searching): Tab to the handle, Space lifts, Up or
                        // Down move.
                        SortHandle {
                            objectName: "ruleHandle"
                            index: slot.index
                            visible: !pageState.searching
                            anchors.right: parent.right
                            anchors.rightMargin: 64
                            anchors.verticalCenter: parent.verticalCenter
                            z: activeFocus ? 1 : -1
                            opacity: activeFocus ? 1 : 0
                        }
                    }
                }
            }
        }
    }
}
