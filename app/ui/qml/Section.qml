import QtQuick
import Tovrin.Ui

// A section of card rows: a caption above, the rows as one rounded card
// split by hairlines, a footnote below. Each row learns its place (start,
// middle, end, or startAndEnd when alone). A section without rows shows
// nothing, not even its caption. An empty title or footer is left out.
Column {
    id: section
    property string title
    property string footer
    default property list<Item> items

    onItemsChanged: Qt.callLater(section.place)
    Component.onCompleted: place()

    ListHeader {
        objectName: "sectionHeader"
        width: section.width
        visible: section.items.length > 0 && section.title !== ""
        title: section.title
    }

    Column {
        id: rows
        width: section.width
    }

    ListFooter {
        objectName: "sectionFooter"
        width: section.width
        visible: section.items.length > 0 && section.footer !== ""
        footer: section.footer
    }

    Component {
        id: providerComponent
        ItemPositionProvider {}
    }

    function place() {
        const n = items.length
        for (let i = 0; i < n; ++i) {
            const item = items[i]
            let provider = item.parent
            if (provider === null || provider.parent !== rows || !(provider instanceof ItemPositionProvider)) {
                provider = providerComponent.createObject(rows)
                provider.width = Qt.binding(() => rows.width)
                item.parent = provider
                item.width = Qt.binding(() => provider.width)
                provider.height = Qt.binding(() => item.height)
            }
            provider.position = ListKit.positionOf(i, n)
            provider.z = i
        }
    }
}
