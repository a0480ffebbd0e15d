import QtQuick
import Tovrin.Ui

// One control of the app bar's action row, {kind, index} of the frame's
// emission order: a group of two bar icons, one icon, the selection group or
// one selection action, an extra control, the overflow button, the primary
// paired with the close button, or the close button alone.
Item {
    id: slot
    property var frame: null
    required property var modelData
    readonly property string kind: modelData.kind
    readonly property int slotIndex: modelData.index

    function enabledOf(entry) {
        return entry !== null && entry !== undefined && typeof entry.onPressed === "function"
                && entry.isLoading !== true
    }

    implicitWidth: loader.implicitWidth
    implicitHeight: loader.implicitHeight
    width: implicitWidth
    height: implicitHeight

    Loader {
        id: loader
        sourceComponent: slot.kind === "iconGroup" ? iconGroup
                       : slot.kind === "icon" ? icon
                       : slot.kind === "selectionGroup" ? selectionGroup
                       : slot.kind === "selection" ? selection
                       : slot.kind === "extra" ? extra
                       : slot.kind === "overflow" ? overflow
                       : slot.kind === "primaryClose" ? primaryClose
                       : slot.kind === "close" ? close : null
    }

    Component {
        id: iconGroup
        TonalButtonGroup {
            size: TonalButtonSize.Bar
            AppBarActionButton {
                objectName: "scaffoldAction0"
                entry: slot.frame.barIcons[0]
            }
            AppBarActionButton {
                objectName: "scaffoldAction1"
                entry: slot.frame.barIcons[1]
            }
        }
    }
    Component {
        id: icon
        ElasticPress {
            pressEnabled: slot.enabledOf(slot.frame.barIcons[slot.slotIndex])
            pullFromSurface: false
            growth: 16
            AppBarActionButton {
                objectName: "scaffoldAction" + slot.slotIndex
                entry: slot.frame.barIcons[slot.slotIndex]
            }
        }
    }
    Component {
        id: selectionGroup
        TonalButtonGroup {
            size: TonalButtonSize.Bar
            Repeater {
                model: Math.min(2, slot.frame.selectionActions.length)
                AppBarActionButton {
                    required property int index
                    objectName: "scaffoldSelection" + index
                    entry: slot.frame.selectionActions[index]
                }
            }
        }
    }
    Component {
        id: selection
        ElasticPress {
            pressEnabled: slot.enabledOf(slot.frame.selectionActions[slot.slotIndex])
            pullFromSurface: false
            growth: 16
            AppBarActionButton {
                objectName: "scaffoldSelection" + slot.slotIndex
                entry: slot.frame.selectionActions[slot.slotIndex]
            }
        }
    }
    Component {
        id: extra
        ElasticPress {
            pressEnabled: true
            pullFromSurface: false
            growth: 16
            Loader {
                sourceComponent: slot.frame.barExtras[slot.slotIndex]
            }
        }
    }
    Component {
        id: overflow
        ElasticPress {
            pressEnabled: true
            pullFromSurface: false
            growth: 16
            CommonPopupBox {
                id: box
                objectName: "scaffoldOverflow"
                placement: 0
                target: Component {
                    AppBarActionButton {
                        objectName: "scaffoldMore"
                        entry: ({
                                glyph: Glyphs.more,
                                tooltip: UiLocalizations.more,
                                onPressed: () => box.open()
                            })
                    }
                }
                content: Component {
                    CommonPopupMenu {
                        items: slot.frame.barMenu
                    }
                }
            }
        }
    }
    Component {
        id: primaryClose
        TonalButtonGroup {
            size: TonalButtonSize.Bar
            AppBarActionButton {
                objectName: "scaffoldPrimary"
                entry: slot.frame.primary
            }
            AppBarActionButton {
                objectName: "scaffoldClose"
                entry: slot.frame.closeEntry
            }
        }
    }
    Component {
        id: close
        ElasticPress {
            pressEnabled: true
            pullFromSurface: false
            growth: 16
            AppBarActionButton {
                objectName: "scaffoldClose"
                entry: slot.frame.closeEntry
            }
        }
    }
}
