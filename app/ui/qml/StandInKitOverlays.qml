import QtQuick
import QtQuick.Controls.Basic as Controls
import Tovrin.Ui

// The kit's minimal overlays until the layout-and-navigation kit brings its
// own: drill-down pages open as the kit's sheets where a navigator is above
// the caller, else onto the nearest stack view (or into a full-window popup);
// menus are the kit's popup menus over their anchor (plain menus without a
// navigator above); dialogs are the kit's floating alerts, or sit in a
// modal popup where no navigator is above the caller.
QtObject {
    id: overlays
    property var openPages: []

    function rootOf(item) {
        let node = item
        while (node.parent !== null)
            node = node.parent
        return node
    }

    function stackOf(item) {
        for (let node = item; node !== null; node = node.parent) {
            if (node.push !== undefined && node.depth !== undefined)
                return node
        }
        return null
    }

    property Component pagePopup: Component {
        Controls.Popup {
            property var done: null
            property bool finished: false
            x: 0
            y: 0
            width: parent ? parent.width : 0
            height: parent ? parent.height : 0
            modal: true
            closePolicy: Controls.Popup.CloseOnEscape
            onClosed: {
                if (!finished && done) {
                    const answer = done
                    answer(undefined)
                }
                finished = true
                destroy()
            }
        }
    }

    property Component dialogPopup: Component {
        Controls.Popup {
            property var done: null
            property bool finished: false
            anchors.centerIn: parent
            modal: true
            dim: true
            padding: 0
            background: null
            closePolicy: Controls.Popup.CloseOnEscape | Controls.Popup.CloseOnPressOutside
            onClosed: {
                if (!finished && done) {
                    const answer = done
                    answer(undefined)
                }
                finished = true
                destroy()
            }
        }
    }

    property Component menu: Component {
        Controls.Menu {
            onClosed: destroy()
        }
    }

    property Component menuAction: Component {
        Controls.Action {
            property var run: null
            checkable: true
            onTriggered: {
                if (typeof run === "function")
                    Qt.callLater(run)
            }
        }
    }

    function showExtend(context, page, fullPage, done) {
        if (Sheets.canShow(context)) {
            Sheets.showExtend(context, page, fullPage, done)
            return
        }
        const stack = stackOf(context)
        if (stack !== null) {
            const item = stack.push(page)
            openPages = openPages.concat([{item: item, stack: stack, popup: null, done: done}])
            return
        }
        const popup = pagePopup.createObject(rootOf(context), {done: done})
        const item = page.createObject(popup.contentItem)
        openPages = openPages.concat([{item: item, stack: null, popup: popup, done: done}])
        popup.open()
    }

    // A row that names its content grows into its page; anything else
    // opens a full page.
    function openContainer(context, page, onClosed) {
        const content = context.containerContent
        if (content !== undefined && content !== null)
            OpenContainers.open(context, content, page, onClosed)
        else
            showExtend(context, page, true, onClosed)
    }

    function close(page, result) {
        const at = openPages.findIndex(entry => entry.item === page)
        if (at < 0) {
            if (!OpenContainers.close(page, result))
                Sheets.close(page, result)
            return
        }
        const entry = openPages[at]
        openPages = openPages.filter((_, i) => i !== at)
        if (entry.stack !== null)
            entry.stack.pop()
        if (entry.popup !== null) {
            entry.popup.finished = true
            entry.popup.close()
        }
        if (typeof entry.done === "function")
            entry.done(result)
    }

    // The kit's popup menu over the anchor where a navigator is above it.
    function showPopupMenu(anchor, items) {
        const entries = items.map(entry => ({
                    label: entry.label,
                    isSelected: entry.selected === true || entry.isSelected === true,
                    destructive: entry.destructive === true,
                    onPressed: entry.onPressed
                }))
        if (PopupMenus.showOver(anchor, entries))
            return
        const m = menu.createObject(rootOf(anchor))
        for (const entry of items) {
            m.addAction(menuAction.createObject(m, {text: entry.label, checked: entry.selected === true, run: entry.onPressed}))
        }
        m.popup(anchor, anchor.width - m.width, 0)
    }

    function showFloatingDialog(context, dialog, properties, done) {
        if (FloatingDialogs.canShow(context)) {
            FloatingDialogs.show(context, dialog, properties, true, done)
            return
        }
        const popup = dialogPopup.createObject(rootOf(context), {done: done})
        const view = dialog.createObject(popup.contentItem, properties)
        popup.contentItem.implicitWidth = Qt.binding(() => view.implicitWidth)
        popup.contentItem.implicitHeight = Qt.binding(() => view.implicitHeight)
        view.done.connect(result => {
            popup.finished = true
            popup.close()
            if (typeof done === "function")
                done(result)
        })
        popup.open()
    }
}
