import QtQuick
import Tovrin.Ui

// A section of card rows: a caption above, the rows as one rounded card
// split by hairlines, a footnote below. Each row learns its place (start,
// middle, end, or startAndEnd when alone). A Repeater among the rows gives
// one row per item it makes, each with its own place, and the places follow
// as its model grows or shrinks. A section without rows shows nothing, not
// even its caption. An empty title or footer is left out.
Column {
    id: section
    property string title
    property string footer
    default property list<Item> items
    readonly property int rowCount: rows.placedCount

    onItemsChanged: Qt.callLater(section.place)
    Component.onCompleted: place()

    ListHeader {
        objectName: "sectionHeader"
        width: section.width
        visible: section.rowCount > 0 && section.title !== ""
        title: section.title
    }

    Column {
        id: rows
        width: section.width
        property int placedCount: 0
    }

    ListFooter {
        objectName: "sectionFooter"
        width: section.width
        visible: section.rowCount > 0 && section.footer !== ""
        footer: section.footer
    }

    // Repeaters make their items next to themselves; the section then takes
    // each item into a row of its own.
    Item {
        id: repeaterHome
        visible: false
        width: 0
        height: 0
        property var watched: []
    }

    Component {
        id: providerComponent
        ItemPositionProvider {
            property Item row: null
        }
    }

    // Repeaters also drop their items while the section goes away.
    function schedulePlace() {
        if (section !== null)
            Qt.callLater(section.place)
    }

    function watch(repeater) {
        if (repeaterHome.watched.indexOf(repeater) >= 0)
            return
        repeaterHome.watched.push(repeater)
        repeater.itemAdded.connect(section.schedulePlace)
        repeater.itemRemoved.connect(section.schedulePlace)
    }

    function rowItems() {
        const out = []
        for (let i = 0; i < items.length; ++i) {
            const item = items[i]
            if (item instanceof Repeater) {
                watch(item)
                if (item.parent !== repeaterHome)
                    item.parent = repeaterHome
                for (let k = 0; k < item.count; ++k) {
                    const made = item.itemAt(k)
                    if (made !== null)
                        out.push(made)
                }
            } else {
                out.push(item)
            }
        }
        return out
    }

    function place() {
        const list = rowItems()
        const n = list.length
        const placed = []
        for (let i = 0; i < n; ++i) {
            const item = list[i]
            let provider = item.parent
            if (provider === null || provider.parent !== rows || !(provider instanceof ItemPositionProvider)) {
                provider = providerComponent.createObject(rows, {row: item})
                provider.width = Qt.binding(() => rows.width)
                item.parent = provider
                item.width = Qt.binding(() => provider.width)
                provider.height = Qt.binding(() => provider.row !== null ? provider.row.height : 0)
            }
            provider.position = ListKit.positionOf(i, n)
            provider.z = i
            placed.push(provider)
        }
        // Rows whose item went away (a Repeater shrank) leave no gap.
        const before = []
        for (let k = 0; k < rows.children.length; ++k)
            before.push(rows.children[k])
        for (const old of before) {
            if (placed.indexOf(old) >= 0)
                continue
            if (old.row !== null && old.row.parent === old)
                old.row.parent = null
            old.parent = null
            old.destroy()
        }
        ListKit.stackInOrder(placed)
        rows.placedCount = n
    }
}
