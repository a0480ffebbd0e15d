import QtQuick
import QtQuick.Layouts
import Tovrin.Ui

// One card segment of a section: its corners follow its place in the
// section, a hairline separates it from the next row, and in sort mode its
// trailing view gives way to the drag handle. Drawn as a reorderable list's
// lifted proxy it rounds all four corners as the lift completes, takes no
// tap and shows no separator. `tapAction` is a function; without one the
// card is not pressable.
ListRowSeparator {
    id: row
    property var title: ""
    property var subtitle: null
    property Item leading: null
    property Item trailing: null
    property bool isSelected: false
    property real horizontalTitleGap: 16
    // {left, top, right, bottom}; 16, 0, 16, 0 when not given.
    property var padding: null
    property var tapAction: null
    property real minVerticalPadding: 10
    readonly property alias card: card

    readonly property var pad: padding !== null ? padding : ({left: 16, top: 0, right: 16, bottom: 0})
    readonly property bool proxy: ProxyDecoratorProvider.active
    readonly property real lift: ProxyDecoratorProvider.lift
    readonly property int position: ItemPositionProvider.position
    readonly property bool isSorting: SortableItem.isSorting
    readonly property color titleColor: emphasized ? Theme.colors.onErrorContainer : Theme.colors.onSurface
    readonly property color subtitleColor: emphasized ? Theme.colors.onErrorContainer : Theme.colors.onSurfaceVariant

    separated: ListKit.separated(position, proxy)
    pressed: card.pressed
    focused: card.activeFocus
    color: Theme.colors.outlineVariant
    rightToLeft: LayoutMirroring.enabled
    implicitWidth: tile.implicitWidth + pad.left + pad.right
    implicitHeight: Math.max(56, tile.implicitHeight) + pad.top + pad.bottom

    CommonCard {
        id: card
        objectName: "rowCard"
        // Under the separator's line.
        z: -1
        anchors.fill: parent
        radius: 0
        topRadius: Math.max(ListKit.topRadius(row.position), 24 * row.lift)
        bottomRadius: Math.max(ListKit.bottomRadius(row.position), 24 * row.lift)
        pressAction: row.proxy ? null : row.tapAction
        // In sort mode the card keeps its colours and takes no press.
        passive: row.isSorting
        destructive: row.emphasized
        isSelected: row.isSelected
    }

    // The tile lies over the card rather than in it: in sort mode the card
    // takes no press, while the handle in the tile must.
    SurfaceScope {
        anchors.fill: parent
        level: card.SurfaceScope.raisedLevel

        RowLayout {
            id: tile
            x: row.pad.left
            y: row.pad.top
            width: row.width - row.pad.left - row.pad.right
            height: row.height - row.pad.top - row.pad.bottom
            spacing: 0

            ViewSlot {
                id: leadingHost
                visible: row.leading !== null
                // The leading view takes no pointer in sort mode.
                enabled: !row.isSorting
                content: row.leading
                Layout.rightMargin: row.horizontalTitleGap
                Layout.alignment: Qt.AlignVCenter
            }

            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Layout.topMargin: row.minVerticalPadding
                Layout.bottomMargin: row.minVerticalPadding
                Layout.alignment: Qt.AlignVCenter

                ListRowSeparatorStart {
                    objectName: "titleStart"
                    implicitWidth: titleSlot.implicitWidth
                    implicitHeight: titleSlot.implicitHeight
                    Layout.fillWidth: true
                    ViewSlot {
                        id: titleSlot
                        width: parent.width
                        content: row.title
                        textStyle: AppTextStyle.Body
                        textColor: row.titleColor
                    }
                }
                ViewSlot {
                    visible: row.subtitle !== null && row.subtitle !== undefined && row.subtitle !== ""
                    content: row.subtitle
                    textStyle: AppTextStyle.Subheadline
                    textColor: row.subtitleColor
                    Layout.fillWidth: true
                }
            }

            SortableTrailing {
                objectName: "sortableTrailing"
                index: row.SortableItem.index
                isSorting: row.isSorting
                trailing: row.trailing
                rightToLeft: row.rightToLeft
                Layout.leftMargin: implicitWidth > 0 ? 16 : 0
                Layout.alignment: Qt.AlignVCenter
            }
        }
    }
}
