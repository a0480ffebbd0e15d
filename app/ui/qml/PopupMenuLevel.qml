pragma ComponentBehavior: Bound

import QtQuick
import Tovrin.Ui

// One level of a popup menu: a sub-menu's header and divider, then the
// rows, in a scroll view inside 8 of padding. The menu makes it once when
// the level opens and from then on only moves and restyles its card.
PopupMenuCard {
    id: card
    required property CommonPopupMenuState menuState
    required property int level
    // Set by the menu.
    property bool buried: false
    property int openedIndex: -1
    readonly property Flickable scrollView: flick
    readonly property bool onTop: !buried

    // The widest row's natural width.
    property real rowsWidth: 0

    implicitWidth: rowsWidth + 16
    implicitHeight: column.implicitHeight + 16
    Accessible.ignored: buried

    function measure() {
        let widest = card.level > 0 ? header.implicitWidth : 0
        for (let i = 0; i < rows.count; ++i) {
            const row = rows.itemAt(i)
            if (row)
                widest = Math.max(widest, row.implicitWidth)
        }
        rowsWidth = widest
    }

    Component.onCompleted: measure()

    // Takes the presses that reach the card between its rows; on a buried
    // level, a tap folds the sub-menu above it.
    MouseArea {
        anchors.fill: parent
        onClicked: {
            if (card.buried)
                card.menuState.pop()
        }
    }

    Flickable {
        id: flick
        objectName: "levelScroll"
        ScrollBehavior.bar: true
        x: 8
        y: 8
        width: Math.max(0, card.width - 16)
        height: Math.max(0, card.height - 16)
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        interactive: !card.buried && contentHeight > height
        enabled: !card.buried
        clip: true

        Column {
            id: column
            width: flick.width

            PopupMenuRow {
                id: header
                objectName: "menuHeader"
                visible: card.level > 0
                width: column.width
                menuState: card.menuState
                entry: card.level > 0 ? card.menuState.headerOf(card.level) : ({})
                rowIndex: -1
                header: true
                highlighted: card.onTop && card.menuState.held === -1
                opensOnHold: !(card.onTop && card.menuState.folding)
                chevronTurn: card.onTop ? card.menuState.arrowTurn : 0.25
                onImplicitWidthChanged: card.measure()
            }
            Item {
                visible: card.level > 0
                width: column.width
                height: 17

                Rectangle {
                    width: parent.width
                    height: 1
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme.colors.outlineVariant
                }
            }
            Column {
                width: column.width
                opacity: card.onTop && card.level > 0 ? card.menuState.itemsOpacity : 1
                enabled: !(card.onTop && card.level > 0 && card.menuState.folding)

                Repeater {
                    id: rows
                    model: card.menuState.rowsOf(card.level)

                    PopupMenuRow {
                        required property var modelData
                        required property int index
                        objectName: "menuRow"
                        width: column.width
                        menuState: card.menuState
                        entry: modelData
                        rowIndex: index
                        highlighted: card.onTop && card.menuState.held === index
                        opacity: index === card.openedIndex ? 0 : 1
                        onImplicitWidthChanged: card.measure()
                    }
                }
            }
        }
    }
}
