import QtQuick
import Tovrin.Ui

// The drag handle of a row in sort mode. A pointer press starts the
// enclosing reorderable list's drag of the row at once. From the keyboard,
// Space or a select key lifts the row, each Up or Down (and each repeat)
// moves it one place through the list's reorder, Escape or losing focus
// drops it; moves already made stay.
Item {
    id: handle
    property int index: 0
    property bool lifted: false
    property int shownIndex: index
    property real circleAlpha: lifted ? 0.16 : (activeFocus ? 0.12 : 0)

    implicitWidth: 48
    implicitHeight: 48
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: UiLocalizations.sort

    Behavior on circleAlpha {
        NumberAnimation {
            duration: Motion.duration(200)
        }
    }

    Rectangle {
        objectName: "handleCircle"
        anchors.centerIn: parent
        width: 40
        height: 40
        radius: 20
        readonly property color base: Theme.colors.onSurface
        color: Qt.rgba(base.r, base.g, base.b, handle.circleAlpha)
    }

    GlyphIcon {
        objectName: "handleGlyph"
        anchors.centerIn: parent
        width: size
        height: size
        glyph: Glyphs.sortHandle
        color: handle.lifted ? Theme.colors.primary : undefined
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.OpenHandCursor
        preventStealing: true
        onPressed: mouse => {
            const list = Sortable.listOf(handle)
            if (list !== null)
                list.startDrag(handle.index, mapToItem(null, mouse.x, mouse.y))
        }
    }

    function move(delta) {
        const list = Sortable.listOf(handle) as ReorderableList
        if (list !== null)
            list.moveBy(handle.index, delta)
    }

    function apply(result) {
        switch (result.effect) {
        case Sortable.ToggleLift:
            lifted = !lifted && activeFocus
            break
        case Sortable.Drop:
            lifted = false
            break
        case Sortable.MoveUp:
            move(-1)
            break
        case Sortable.MoveDown:
            move(1)
            break
        }
        return result.handled
    }

    Keys.onPressed: event => {
        event.accepted = apply(Sortable.keyEffect(event.key, true, event.isAutoRepeat, lifted))
    }
    Keys.onReleased: event => {
        event.accepted = apply(Sortable.keyEffect(event.key, false, event.isAutoRepeat, lifted))
    }
    onActiveFocusChanged: lifted = lifted && activeFocus

    // The row keeps its identity as it moves: keep it in view.
    onIndexChanged: {
        const grew = index > shownIndex
        shownIndex = index
        if (!activeFocus)
            return
        Qt.callLater(() => {
            const list = Sortable.listOf(handle)
            if (list !== null)
                list.ensureVisible(handle, grew)
        })
    }
}
