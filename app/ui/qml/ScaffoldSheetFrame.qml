import QtQuick
import Tovrin.Ui

// The page frame in a compact sheet: the bar in the sheet's tool bar (under
// the drag handle in a snap sheet) floating over the body, the search field
// docked at the bottom and, in a form sheet, a foot row of Cancel and the
// confirmation. CommonScaffold loads it only when its page is shown in a
// compact sheet.
OutlineClip {
    id: sheet
    required property CommonScaffold frame
    // The frame's surface scope: the page's colour is read there.
    required property Item surface
    // The content column the body sits in.
    required property Component content

    topRadius: sheet.frame.form.showsDragHandle ? 28 : 0
    bottomRadius: 0

    FloatingHeaderBody {
        id: headerBody
        width: parent.width
        height: parent.height - (footLoader.active ? footLoader.height : 0)
        color: sheet.surface.SurfaceScope.color
        toolBar: Component {
            SheetToolBar {
                showsDragHandle: sheet.frame.form.showsDragHandle

                ScaffoldAppBar {
                    objectName: "scaffoldAppBar"
                    anchors.fill: parent
                    frame: sheet.frame
                    compact: true
                    Component.onCompleted: sheet.frame.activeBar = this
                }
            }
        }
        body: sheet.content
        footer: sheet.frame.form.dockedSearch && !sheet.frame.isSorting ? dockedSearch : null
    }

    Loader {
        id: footLoader
        active: sheet.frame.form.footActions
        y: headerBody.height
        width: parent.width
        height: 16 + 8 + 48 + 16
        sourceComponent: footRow
    }

    // The docked search: a pill over the body's bottom, on glass with its
    // faint shadow, else filled with the dock's shadows.
    Component {
        id: dockedSearch
        Item {
            id: dock
            readonly property bool glass: dock.LiquidGlassScope.enabled
            implicitHeight: 48 + 16 + ViewMetrics.paddingBottom

            SurfaceScope {
                id: dockFill
                level: Theme.dark ? SurfaceLevel.Block : SurfaceLevel.Card
            }

            DockShadow {
                id: dockShadow
                objectName: "scaffoldDockShadow"
                x: dockField.x
                y: dockField.y
                width: dockField.width
                height: dockField.height
                glass: dock.glass
            }

            // A page shorter than its sheet ends a little below the pill:
            // the frame's clip lets the shadows hang past its bottom edge,
            // where the sheet's own clip bounds them.
            Binding {
                target: sheet
                property: "bottomOverflow"
                value: dockShadow.reach
            }

            LiquidGlass {
                objectName: "scaffoldDockGlass"
                visible: dock.glass
                x: dockField.x
                y: dockField.y
                width: dockField.width
                height: dockField.height
                preset: LiquidGlass.Pill
            }

            SearchField {
                id: dockField
                objectName: "scaffoldDockedSearch"
                x: 16
                y: 0
                width: parent.width - 32
                height: 48
                text: sheet.frame.searchText
                onChanged: value => sheet.frame.search(value)
                Component.onCompleted: sheet.frame.dockedField = dockField
                background: Rectangle {
                    radius: height / 2
                    color: dock.glass ? "transparent" : dockFill.SurfaceScope.color
                    border.width: dockField.activeFocus ? 2 : 0
                    border.color: Theme.colors.primary
                }

                Connections {
                    target: sheet.frame
                    function onSearchTextChanged() {
                        if (dockField.text !== sheet.frame.searchText)
                            dockField.text = sheet.frame.searchText
                    }
                }
            }
        }
    }

    Component {
        id: footRow
        Item {
            objectName: "scaffoldFootRow"

            AlertActions {
                x: 16
                y: 8
                width: parent.width - 32
                height: implicitHeight
                destructive: false
                fill: "transparent"

                TextButton {
                    objectName: "scaffoldFootCancel"
                    text: UiLocalizations.cancel
                    onClicked: BaseNavigator.pop(sheet.frame)
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                }
                TextButton {
                    id: confirm
                    objectName: "scaffoldFootConfirm"
                    readonly property bool loading: sheet.frame.confirmation !== null
                                                    && sheet.frame.confirmation.isLoading === true
                    text: loading || sheet.frame.confirmation === null ? ""
                                                                      : (sheet.frame.confirmation.tooltip || "")
                    enabled: !loading && sheet.frame.confirmation !== null
                             && typeof sheet.frame.confirmation.onPressed === "function"
                    onClicked: sheet.frame.confirmation.onPressed()
                    Keys.onReturnPressed: if (enabled) clicked()
                    Keys.onEnterPressed: if (enabled) clicked()

                    CommonCircleLoading {
                        anchors.centerIn: parent
                        visible: confirm.loading
                        size: TonalButtons.iconSizeOf(TonalButtonSize.Bar)
                        width: size
                        height: size
                    }
                }
            }
        }
    }
}
