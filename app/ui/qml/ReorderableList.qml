import QtQuick
import Tovrin.Ui

// A vertical list whose rows the user can move: dragged at once from a sort
// handle (`startDrag`), or after a long press on the row where the page sets
// `longPressDrag`, and one place at a time from the keyboard (`moveBy`).
// The move itself is the page's: `reorder(oldIndex, newIndex)` means remove
// at old, insert at new. Each row comes from `rowDelegate` (with `index` and
// the model's roles) inside the `proxyDecorator`, which is switched on for
// the dragged row and publishes its lift. While the dragged row reaches
// into the top or bottom edge zone the list scrolls that way, faster the
// deeper it reaches, and the row stays under the pointer.
ListView {
    id: view
    readonly property bool isReorderableList: true
    property Component rowDelegate: null
    property bool longPressDrag: false
    // Seconds a press must be held on a row to lift it.
    property real longPressThreshold: Qt.styleHints.mousePressAndHoldInterval / 1000
    property Component proxyDecorator: Component {
        CommonProxyDecorator {}
    }
    signal reorder(int oldIndex, int newIndex)

    property int dragIndex: -1
    property int dropIndex: -1
    property real dragY: 0
    property real dragHeight: 0
    property real grabOffset: NaN
    // Whether the pointer has moved the row since it was lifted: a row lifted
    // inside an edge zone does not scroll the list before that.
    property bool followed: false
    property real lift: 0
    property bool settling: false
    property bool shiftsAnimated: true
    readonly property bool dragging: dragIndex >= 0
    // The edge zone's depth in logical pixels, and the scrolling speed in
    // logical pixels a second with the row at the zone's far side or beyond.
    property real autoScrollZone: 48
    property real autoScrollSpeed: 800
    readonly property real autoScrollVelocity: autoScrollVelocityNow()
    property real dragStartContentY: 0
    property int restingCacheBuffer: 0

    interactive: !dragging
    boundsBehavior: Flickable.StopAtBounds
    ScrollBehavior.bar: true

    NumberAnimation {
        id: liftRun
        target: view
        property: "lift"
        duration: Motion.duration(250)
    }
    NumberAnimation {
        id: settleRun
        target: view
        property: "dragY"
        duration: Motion.duration(250)
        easing.type: Easing.InOutQuad
        onFinished: view.finishDrag()
    }
    // The pointer is followed at the window: whoever holds its grab, and
    // however the content moves beneath it.
    ReorderDragPointer {
        id: dragPointer
        window: view.Window.window
        active: view.dragging && !view.settling
        onMoved: scenePosition => view.dragTo(view.contentItem.mapFromItem(null, scenePosition.x, scenePosition.y).y)
        onReleased: view.endDrag()
    }
    LongPressWatcher {
        target: view
        enabled: view.longPressDrag && !view.dragging
        threshold: view.longPressThreshold
        onLongPressed: scenePosition => {
            const at = view.contentItem.mapFromItem(null, scenePosition.x, scenePosition.y)
            view.startDrag(view.indexAt(at.x, at.y), scenePosition)
        }
    }
    FrameTicker {
        running: view.autoScrollVelocity !== 0
        onTicked: seconds => view.autoScrollBy(view.autoScrollVelocity * seconds)
    }

    NumberAnimation {
        id: scrollRun
        target: view
        property: "contentY"
        duration: Motion.duration(200)
        easing.type: Easing.OutCubic
    }

    // `scenePosition`, where the pointer pressed, keeps the row exactly under
    // it; without one the row holds on where the pointer first moves.
    function startDrag(index, scenePosition) {
        if (dragging || index < 0 || index >= count)
            return
        const slot = itemAtIndex(index)
        if (slot === null)
            return
        settleRun.stop()
        dragHeight = slot.height
        dragY = slot.y
        grabOffset = NaN
        followed = false
        if (scenePosition !== undefined)
            grabOffset = contentItem.mapFromItem(null, scenePosition.x, scenePosition.y).y - slot.y
        dragStartContentY = contentY
        restingCacheBuffer = cacheBuffer
        dropIndex = index
        dragIndex = index
        liftRun.stop()
        liftRun.to = 1
        liftRun.start()
    }

    function dragTo(contentPointY) {
        if (!dragging || settling)
            return
        const slot = itemAtIndex(dragIndex)
        if (slot === null)
            return
        if (isNaN(grabOffset))
            grabOffset = contentPointY - slot.y
        followed = true
        dragY = contentPointY - grabOffset
        dropIndex = dropIndexFor(dragY + dragHeight / 2)
    }

    // Pixels a second the list scrolls now, negative towards the top: only
    // while a row follows the pointer, and only while there is room.
    function autoScrollVelocityNow() {
        if (!dragging || settling || !followed || autoScrollZone <= 0)
            return 0
        const zone = Math.min(autoScrollZone, height / 2)
        const top = dragY - contentY
        const intoTop = zone - top
        const intoBottom = top + dragHeight - (height - zone)
        if (intoTop > 0 && intoTop >= intoBottom && contentY > originY)
            return -autoScrollSpeed * Math.min(1, intoTop / zone)
        if (intoBottom > 0 && contentY < originY + contentHeight - height)
            return autoScrollSpeed * Math.min(1, intoBottom / zone)
        return 0
    }

    // Scrolls by up to `delta` within the content, and puts the dragged row
    // back under the pointer. The dragged row's own slot stays created
    // however far the list scrolls from it: it draws the lifted row.
    function autoScrollBy(delta) {
        if (!dragging || settling)
            return
        const target = Math.max(originY, Math.min(contentY + delta, originY + contentHeight - height))
        if (target === contentY)
            return
        cacheBuffer = Math.max(restingCacheBuffer, Math.ceil(Math.abs(target - dragStartContentY) + dragHeight))
        contentY = target
        const at = contentItem.mapFromItem(null, dragPointer.scenePosition.x, dragPointer.scenePosition.y)
        dragTo(at.y)
    }

    function dropIndexFor(centerY) {
        const at = indexAt(width / 2, centerY)
        if (at >= 0)
            return at
        const first = itemAtIndex(0)
        return first !== null && centerY < first.y ? 0 : count - 1
    }

    function endDrag() {
        if (!dragging || settling)
            return
        settling = true
        liftRun.stop()
        liftRun.to = 0
        liftRun.start()
        const target = itemAtIndex(dropIndex)
        const slot = itemAtIndex(dragIndex)
        let y = slot !== null ? slot.y : dragY
        if (target !== null && dropIndex !== dragIndex)
            y = dropIndex > dragIndex ? target.y + target.height - dragHeight : target.y
        if (settleRun.duration === 0) {
            dragY = y
            finishDrag()
        } else {
            settleRun.to = y
            settleRun.start()
        }
    }

    function finishDrag() {
        const from = dragIndex
        const to = dropIndex
        shiftsAnimated = false
        settling = false
        grabOffset = NaN
        followed = false
        dropIndex = -1
        dragIndex = -1
        if (from >= 0 && to >= 0 && from !== to)
            reorder(from, to)
        cacheBuffer = restingCacheBuffer
        shiftsAnimated = true
    }

    // A keyboard move of one place; moves past either end do nothing.
    function moveBy(index, delta) {
        const target = index + delta
        if (index < 0 || target < 0 || target >= count)
            return false
        reorder(index, target)
        return true
    }

    // Scrolls as little as keeps the row holding `item` in view: its bottom
    // edge after a move down, its top edge after a move up.
    function ensureVisible(item, grew) {
        forceLayout()
        let row = item
        while (row !== null && row.parent !== contentItem)
            row = row.parent
        if (row === null)
            return
        const top = row.y
        const bottom = row.y + row.height
        let target = contentY
        if (grew)
            target = Math.max(contentY, bottom - height)
        else
            target = Math.min(contentY, top)
        target = Math.max(originY, Math.min(target, originY + contentHeight - height))
        if (Math.abs(target - contentY) < 0.5)
            return
        scrollRun.stop()
        if (scrollRun.duration === 0) {
            contentY = target
        } else {
            scrollRun.to = target
            scrollRun.start()
        }
    }

    function shiftOf(index) {
        if (!dragging || index === dragIndex)
            return 0
        if (dragIndex < dropIndex && index > dragIndex && index <= dropIndex)
            return -dragHeight
        if (dragIndex > dropIndex && index >= dropIndex && index < dragIndex)
            return dragHeight
        return 0
    }

    // Each row is its own focus scope: the list hands focus to its current
    // row as rows move, and the row hands it on to what held it inside.
    delegate: FocusScope {
        id: slot
        required property int index
        required property var model
        readonly property int rowIndex: index
        readonly property bool isDragged: view.dragIndex === rowIndex
        property real shift: view.shiftOf(rowIndex)

        width: view.width
        height: row !== null ? row.height : 0
        z: isDragged ? 1 : 0
        transform: Translate {
            y: slot.isDragged ? view.dragY - slot.y : slot.shift
        }

        Behavior on shift {
            enabled: view.shiftsAnimated
            NumberAnimation {
                duration: Motion.duration(200)
            }
        }

        Loader {
            id: decoratorLoader
            sourceComponent: view.proxyDecorator
            width: slot.width
            height: slot.height
            onLoaded: {
                item.active = Qt.binding(() => slot.isDragged)
                item.animation = Qt.binding(() => slot.isDragged ? view.lift : 0)
                slot.createRow()
            }
        }

        property Item row: null
        readonly property var rowModel: model

        // The row gets its index and the model's roles as the properties
        // `index` and `model`, which its root declares (SortableItem has an
        // index), and keeps its index as rows move.
        function createRow() {
            if (view.rowDelegate === null || decoratorLoader.item === null)
                return
            row = view.rowDelegate.createObject(decoratorLoader.item, {index: slot.rowIndex, model: slot.rowModel})
            if (row === null)
                return
            row.width = Qt.binding(() => slot.width)
            row.index = Qt.binding(() => slot.rowIndex)
        }
    }
}
