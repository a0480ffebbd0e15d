import QtQuick
import Tovrin.Ui

// The settings-style row. Its `kind` decides what the trailing slot shows
// and what a tap does: Plain (`tapAction`), Open a page (the result comes
// back through `changed`), go to the Next page, pick one of `options` from
// a popup, Input a text in a dialog, or Toggle a flag. Inside a section it
// draws as one card segment, outside as a plain tile. The row stores
// nothing: `changed(value)` reports, and the screen builds the row again
// with the new value.
//
// An input row with `obscure` edits a secret: the dialog's field starts
// hidden, the subtitle shows a mask, and the value is never written out.
Item {
    id: row
    enum Kind {
        Plain,
        Open,
        Next,
        Options,
        Input,
        Toggle
    }

    property int kind: ListItem.Plain
    property Item leading: null
    property var title: ""
    property var subtitle: null
    property Item trailing: null
    property var tapAction: null
    // Open and Next.
    property Component page: null
    // Options: any values, shown through textBuilder.
    property var options: []
    property var value
    property var textBuilder: option => String(option)
    // Input.
    property string dialogTitle
    property string suffixText
    property var resetValue
    property var validator: null
    property int maxLength: 0
    property var keyboardType
    property bool obscure: false
    signal changed(var value)

    readonly property int position: ItemPositionProvider.position
    readonly property bool inSection: position !== ItemPosition.None
    readonly property bool narrowEnd: kind === ListItem.Options || kind === ListItem.Toggle
    readonly property var padding: ({left: 16, top: 0, right: narrowEnd ? 8 : 16, bottom: 0})
    readonly property string maskText: "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"
    readonly property var shownSubtitle: obscure ? (String(value === undefined ? "" : value).length > 0 ? maskText : null) : subtitle
    readonly property Item shownTrailing: {
        switch (kind) {
        case ListItem.Open:
        case ListItem.Next:
            return trailing !== null ? trailing : chevron
        case ListItem.Options:
            return optionsButton
        case ListItem.Toggle:
            return toggle
        default:
            return trailing
        }
    }
    readonly property bool tappable: kind !== ListItem.Plain || typeof tapAction === "function"
    readonly property Item view: loader.item as Item
    // What an open container carries into its page; the row keeps its
    // place at the same size meanwhile.
    readonly property Item containerContent: loader

    implicitWidth: loader.implicitWidth
    implicitHeight: loader.implicitHeight

    function overlays() {
        return KitOverlays.of(row)
    }

    function optionItems() {
        return options.map(option => ({
                    label: textBuilder(option),
                    isSelected: option === value,
                    onPressed: () => row.changed(option)
                }))
    }

    function activate() {
        switch (kind) {
        case ListItem.Plain:
            if (typeof tapAction === "function") {
                const action = tapAction
                action()
            }
            break
        case ListItem.Open:
            if (KitEnvironment.isMobileView)
                overlays().openContainer(row, page, result => row.changed(result))
            else
                overlays().showExtend(row, page, true, result => row.changed(result))
            break
        case ListItem.Next:
            overlays().showExtend(row, page, false, () => {})
            break
        case ListItem.Options:
            optionsBox.open()
            break
        case ListItem.Input:
            openInput()
            break
        case ListItem.Toggle:
            changed(!(value === true))
            break
        }
    }

    function openInput() {
        const dialog = InputDialogs.create({
            title: dialogTitle,
            value: value === undefined ? "" : String(value),
            suffixText: suffixText,
            resetValue: resetValue,
            validator: validator,
            inputLengthLimit: maxLength,
            keyboardType: keyboardType,
            obscure: obscure
        })
        overlays().showFloatingDialog(row, inputRoute, {dialog: dialog}, result => row.changed(result))
    }

    property Component inputRoute: Component {
        InputDialogRoute {}
    }

    property Item chevron: GlyphIcon {
        objectName: "chevron"
        width: size
        height: size
        glyph: Glyphs.chevron
        color: Theme.colors.onSurfaceVariant
    }

    // The value opens its popup the moment it is pressed; a tap on the row
    // opens the same one.
    property Item optionsButton: CommonPopupBox {
        id: optionsBox
        objectName: "optionsBox"
        content: Component {
            CommonPopupMenu {
                items: row.optionItems()
            }
        }
        target: Component {
            OptionsValueButton {
                objectName: "optionsButton"
                valueText: {
                    const build = row.textBuilder
                    return build(row.value)
                }
                onClicked: row.activate()
            }
        }
    }

    property Item toggle: CommonSwitch {
        id: toggleSwitch
        objectName: "toggleSwitch"
        checked: row.value === true
        onToggled: {
            const next = checked
            // The screen decides: show the old value until it builds the row again.
            checked = Qt.binding(() => row.value === true)
            row.changed(next)
        }
    }

    Loader {
        id: loader
        width: row.width
        sourceComponent: row.inSection ? decorated : plain
    }

    Component {
        id: decorated
        DecorationListItem {
            objectName: "decoratedRow"
            padding: row.padding
            title: row.title
            subtitle: row.shownSubtitle
            leading: row.leading
            trailing: row.shownTrailing
            tapAction: row.tappable ? row.activate : null
        }
    }

    Component {
        id: plain
        ListTile {
            objectName: "plainRow"
            padding: row.padding
            title: row.title
            subtitle: row.shownSubtitle
            leading: row.leading
            trailing: row.shownTrailing
            tapAction: row.tappable ? row.activate : null
        }
    }
}
