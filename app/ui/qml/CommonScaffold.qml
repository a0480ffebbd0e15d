import QtQuick
import Tovrin.Ui

// The page frame of every screen, as a full page or inside a sheet. On a
// page the body fills the frame behind a floating, translucent app bar; in a
// compact sheet the bar sits in the sheet's tool bar over the body, with the
// search field docked at the bottom and, in a form sheet, a foot row of
// Cancel and the confirmation. The bar folds the icon actions that do not
// fit three slots into an overflow menu and opens search and sort mode as
// layers that back closes first. Actions are objects {glyph, tooltip,
// onPressed, isLoading, isSelected}; menu items those of CommonPopupMenu;
// `searchState` is {onSearch(text)}.
CommonScaffoldState {
    id: scaffold
    objectName: "commonScaffold"

    property Component body: null
    // Ready-made controls (Components) placed in the action row.
    property var extraActions: []
    property var primary: null
    property var actions: []
    property var menuItems: []
    property var confirmation: null
    property var searchActions: []
    property var selectionActions: []

    readonly property var form: ScaffoldRules.sheetForm(SheetProvider.type, sortable, primary !== null,
                                                        confirmation !== null, actions.length, menuItems.length,
                                                        extraActions.length, hasSearch)
    readonly property bool inSheet: form.inSheet
    readonly property bool compactBar: ViewScope.isMobile || inSheet
    readonly property bool headlineTitle: ScaffoldRules.isHeadlineTitle(compactBar, inSheet, customTitle !== null,
                                                                        ViewScope.isMobile, canGoBack)
    readonly property bool trailingClose: !isSearching && form.trailingClose
    readonly property string leadingKind: ScaffoldRules.leadingKind(isSearching, inSheet, form.trailingClose,
                                                                    form.footActions, canGoBack)
    // The body's reach under the bar: the sheet's tool bar, or the view
    // padding's top with the bar.
    readonly property real barHeight: form.compact ? 68 : ViewMetrics.paddingTop + (compactBar ? 48 : 72)

    readonly property var closeEntry: ({
            glyph: Glyphs.cross,
            tooltip: UiLocalizations.close,
            onPressed: () => BaseNavigator.pop(scaffold)
        })
    readonly property var searchEntry: ({
            glyph: Glyphs.magnifier,
            tooltip: UiLocalizations.search,
            onPressed: () => scaffold.enterSearch()
        })
    readonly property var clearEntry: ({
            glyph: Glyphs.cross,
            tooltip: UiLocalizations.clearSearch,
            onPressed: () => scaffold.clearSearch()
        })
    readonly property var sortToggle: Sortable.sortModeAction(() => scaffold.toggleSort(), isSorting)
    readonly property var leadingAction: isSearching ? clearEntry
                                       : hasSearch && !form.dockedSearch ? searchEntry : null
    readonly property var pairedPrimary: trailingClose ? primary : null
    readonly property var barExtras: isSearching ? [] : extraActions
    readonly property int selectionSlots: ScaffoldRules.selectionSlots(selectionActions.length)
    readonly property var fold: isSearching
                                ? ScaffoldRules.foldBarActions(true, searchActions, selectionSlots, null, null, [])
                                : ScaffoldRules.foldBarActions(leadingAction !== null,
                                                               (sortable ? [sortToggle] : []).concat(actions),
                                                               barExtras.length + selectionSlots
                                                               + (pairedPrimary !== null ? 1 : 0),
                                                               pairedPrimary !== null ? null : primary,
                                                               form.footActions ? null : confirmation, menuItems)
    readonly property var barIcons: isSorting ? (sortable ? [sortToggle] : [])
                                              : (leadingAction !== null ? [leadingAction] : []).concat(fold.kept)
    readonly property var barMenu: isSorting ? [] : fold.menu
    readonly property var barSlots: isSorting ? (sortable ? [{kind: "icon", index: 0}] : [])
                                              : ScaffoldRules.barSlots(barIcons.length, selectionActions.length,
                                                                       barExtras.length, barMenu.length > 0,
                                                                       pairedPrimary !== null, trailingClose)

    // Set by the pieces once they exist.
    property Item bodyItem: null
    property Item activeBar: null
    property Item dockedField: null
    readonly property bool bodyScrolls: bodyItem !== null && bodyItem instanceof Flickable

    compact: form.compact
    implicitWidth: 360
    implicitHeight: form.compact && bodyItem !== null
                    ? bodyItem.implicitHeight + (form.footActions ? 16 + 8 + 48 + 16 : 0) : 0
    SheetContent.fills: form.compact && bodyScrolls

    onSearchFocusRequested: selectAll => {
        if (form.compact && dockedField !== null) {
            dockedField.forceActiveFocus()
            if (selectAll)
                dockedField.selectAll()
        } else if (activeBar !== null) {
            activeBar.focusSearch(selectAll)
        }
    }

    SurfaceScope {
        id: pageSurface
        anchors.fill: parent
        level: SurfaceLevel.Page

        Loader {
            anchors.fill: parent
            active: !scaffold.form.compact
            sourceComponent: pageLayout
        }

        // A compact sheet's frame is a file of its own, read only when the
        // page is shown in one.
        Loader {
            id: sheetFrame
            anchors.fill: parent

            function follow() {
                if (!scaffold.form.compact)
                    source = ""
                else if (status === Loader.Null)
                    setSource("ScaffoldSheetFrame.qml", {
                                  frame: scaffold,
                                  surface: pageSurface,
                                  content: contentColumn
                              })
            }

            Component.onCompleted: follow()

            Connections {
                target: scaffold
                function onFormChanged() {
                    sheetFrame.follow()
                }
            }
        }
    }

    // The content column: the inset scopes the body reads, the focus reveal
    // and the sort mode around the body, which fills its slot.
    Component {
        id: contentColumn
        FloatingBarScope {
            value: scaffold.barHeight

            // The first row starts 12 below the bar, in a compact sheet's
            // tool bar as on a page.
            TopInsetScope {
                anchors.fill: parent
                value: scaffold.barHeight + 12

                BottomInsetScope {
                    id: bottomInset
                    anchors.fill: parent
                    value: (bottomInset.parent ? bottomInset.parent.BottomInsetScope.value : 0)
                           + (scaffold.form.dockedSearch ? 64 : 0)

                    FocusClearOfBar {
                        anchors.fill: parent
                        barHeight: scaffold.barHeight

                        SortModeScope {
                            anchors.fill: parent
                            isSorting: scaffold.isSorting

                            Loader {
                                objectName: "scaffoldBody"
                                anchors.fill: parent
                                sourceComponent: scaffold.body
                                onLoaded: scaffold.bodyItem = item
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: pageLayout
        Item {
            // What lies behind the bar: the page's fill and its body. The
            // bar's glass shows it blurred; the bar is not part of it, as a
            // pane must never sample itself.
            Item {
                id: pageBackdrop
                objectName: "scaffoldBackdrop"
                anchors.fill: parent

                Rectangle {
                    anchors.fill: parent
                    color: pageSurface.SurfaceScope.color
                }

                // The body slot is anchored to the page: nothing the body
                // does can resize the frame.
                WindowControlsClearance {
                    objectName: "scaffoldBodyBoundary"
                    anchors.fill: parent
                    topExtension: scaffold.compactBar ? 48 : 72

                    Loader {
                        anchors.fill: parent
                        sourceComponent: contentColumn
                    }
                }
            }

            FloatingHeader {
                objectName: "scaffoldHeader"
                LiquidGlassHost.backdrop: pageBackdrop
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: scaffold.barHeight
                color: pageSurface.SurfaceScope.color
                scrimOpacity: 1
                solidFraction: 1
                extension: 16

                WindowControlsClearance {
                    id: clearance
                    anchors.fill: parent
                    clearance: scaffold.leftClearance

                    ScaffoldAppBar {
                        objectName: "scaffoldAppBar"
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: implicitHeight
                        frame: scaffold
                        compact: scaffold.compactBar
                        leftPadding: clearance.paddingLeft
                        Component.onCompleted: scaffold.activeBar = this
                    }
                }
            }
        }
    }
}
