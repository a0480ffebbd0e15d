import QtQuick
import Tovrin.Ui

// A section whose rows grow in and collapse out. The caption and footnote
// show only while there are rows. The rows keep their state across an empty
// spell: the first row back grows in, the last one out collapses.
//
// `model` holds the entries (objects with a `key` field, or plain values);
// `delegate` makes a row from its required property `modelData`.
Column {
    id: section
    property string title
    property string footer
    property alias model: entries.model
    property alias keyRole: entries.keyRole
    property alias delegate: entries.delegate
    readonly property alias entries: entries

    ListHeader {
        objectName: "sectionHeader"
        width: section.width
        visible: entries.model.length > 0 && section.title !== ""
        title: section.title
    }
    AnimatedEntries {
        id: entries
        objectName: "sectionEntries"
        width: section.width
        withPositions: true
    }
    ListFooter {
        objectName: "sectionFooter"
        width: section.width
        visible: entries.model.length > 0 && section.footer !== ""
        footer: section.footer
    }
}
