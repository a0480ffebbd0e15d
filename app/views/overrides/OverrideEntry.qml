import QtQuick
import Tovrin.Ui
import Tovrin.Views

// The row of one selected override key: the setting row of its field's
// kind, titled by the key, with the remove button in front. The row is made
// once and watches only its own value, so an edit rebuilds this row alone.
Item {
    id: entry
    // {key, id} of the key.
    required property var modelData
    property OverrideEditorState editor: null
    property OverrideRow row: null
    readonly property Item view: loader.item as Item

    objectName: "overrideEntry_" + modelData.key
    implicitHeight: view !== null ? view.implicitHeight : 0
    height: implicitHeight

    Component.onCompleted: {
        if (editor !== null)
            row = editor.row(modelData.id, entry)
    }

    function remove() {
        if (entry.editor !== null)
            entry.editor.remove(entry.modelData.id)
    }

    Loader {
        id: loader
        width: parent.width
        sourceComponent: {
            if (entry.row === null)
                return null
            switch (entry.row.kind) {
            case OverrideRow.Toggle:
                return toggleRow
            case OverrideRow.Text:
            case OverrideRow.Number:
                return textRow
            case OverrideRow.List:
                return listRow
            case OverrideRow.Options:
                return optionsRow
            case OverrideRow.Policy:
                return policyRow
            }
            return null
        }
    }

    Component {
        id: removeButton
        EntryButton {
            objectName: "overrideRemove"
            add: false
            pressAction: () => entry.remove()
        }
    }

    Component {
        id: toggleRow
        ConfigToggleItem {
            objectName: "overrideRow"
            title: entry.row.title
            binding: entry.row.binding
            leading: removeButton.createObject(this)
        }
    }

    Component {
        id: textRow
        ConfigTextItem {
            objectName: "overrideRow"
            title: entry.row.title
            binding: entry.row.binding
            maxLength: entry.row.maxLength
            allowEmpty: entry.row.allowEmpty
            keyboardType: entry.row.kind === OverrideRow.Number ? Qt.ImhPreferNumbers : undefined
            normalizer: text => text.trim()
            textValidator: text => entry.row.validate(text)
            leading: removeButton.createObject(this)
        }
    }

    Component {
        id: listRow
        ConfigListEditItem {
            objectName: "overrideRow"
            title: entry.row.title
            binding: entry.row.binding
            maxEntryLength: entry.row.maxLength
            entryValidator: entry.row.hasValidator ? (text => entry.row.validate(text)) : null
            leading: removeButton.createObject(this)
        }
    }

    Component {
        id: optionsRow
        ConfigOptionsItem {
            objectName: "overrideRow"
            title: entry.row.title
            binding: entry.row.binding
            options: entry.row.options
            textBuilder: option => entry.row.optionText(option)
            leading: removeButton.createObject(this)
        }
    }

    Component {
        id: policyRow
        ListItem {
            id: policy
            objectName: "overrideRow"
            readonly property var entries: entry.row.binding !== null ? entry.row.binding.value : []
            kind: ListItem.Open
            title: entry.row.title
            subtitle: entry.row.countText(policy.entries)
            leading: removeButton.createObject(this)
            page: Component {
                MapEditView {
                    title: entry.row.title
                    items: policy.entries
                }
            }
            onChanged: result => entry.row.submitMap(result)
        }
    }
}
