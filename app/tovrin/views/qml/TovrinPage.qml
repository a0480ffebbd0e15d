import QtQuick
import Tovrin.Ui

// The page frame of the service pages: the kit's page frame with the title
// and an optional action (and its back or close control wherever the page
// can leave), the children in a list that always scrolls (clear of the bar
// and of the bottom inset), and an optional bottom bar on the card surface.
// With a refresh action, pulling the list down at its top runs it; the
// action answers an operation (`running`, `finished`) whose end ends the
// refresh, or nothing when it is done at once.
CommonScaffold {
    id: page
    property var refreshAction: null
    // The bar's action: { glyph, onPressed, tooltip, isLoading }, or null.
    property var barAction: null
    property Component bottomView: null
    default property alias content: column.data
    property bool refreshing: false
    readonly property real pullDistance: 72
    // Set once the body is built.
    property Flickable bodyList: null

    actions: page.barAction !== null ? [page.barAction] : []

    function refresh() {
        if (refreshing || typeof refreshAction !== "function")
            return
        refreshing = true
        const action = refreshAction
        const operation = action()
        if (operation && operation.running) {
            operation.finished.connect(function() {
                page.refreshing = false
            })
        } else {
            refreshing = false
        }
    }

    // The page's children wait here until the body that shows them exists;
    // the body lends them its list.
    Item {
        visible: false

        Column {
            id: column
            objectName: "pageColumn"
            width: parent ? parent.width : 0
            spacing: 12
        }
    }

    body: Component {
        // A compact sheet takes the height its body asks for: the list's
        // content and the bottom bar.
        Item {
            id: body
            readonly property real bottomInset: BottomInsetScope.value ?? 0
            implicitHeight: pageList.contentHeight + (bottomBar.visible ? bottomBar.height : 0)

            Flickable {
                id: pageList
                objectName: "pageList"
                property bool pullArmed: false
                readonly property real topPadding: BuildContextExtension.contentTopPadding - 8
                anchors.top: parent.top
                anchors.bottom: bottomBar.visible ? bottomBar.top : parent.bottom
                width: parent.width
                contentWidth: width
                contentHeight: topPadding + column.implicitHeight + 16 + (bottomBar.visible ? 0 : body.bottomInset)
                boundsBehavior: Flickable.DragOverBounds
                clip: true
                ScrollBehavior.bar: true
                // Only a drag that starts at the list's top pulls to refresh.
                onDraggingChanged: {
                    if (dragging) {
                        pullArmed = contentY <= 0
                    } else if (pullArmed && contentY < -page.pullDistance) {
                        pullArmed = false
                        page.refresh()
                    }
                }

                Component.onCompleted: {
                    column.parent = pageList.contentItem
                    column.x = Qt.binding(() => 16)
                    column.y = Qt.binding(() => pageList.topPadding)
                    column.width = Qt.binding(() => pageList.width - 32)
                    page.bodyList = pageList
                }
            }

            CommonCircleLoading {
                objectName: "pageRefresh"
                visible: page.refreshing || pageList.contentY < -8
                anchors.horizontalCenter: parent.horizontalCenter
                y: pageList.topPadding
                width: 24
                height: 24
                size: 24
            }

            Rectangle {
                id: bottomBar
                objectName: "pageBottomBar"
                visible: page.bottomView !== null
                anchors.bottom: parent.bottom
                width: parent.width
                height: visible ? bottomLoader.implicitHeight + 24 + body.bottomInset : 0
                color: SurfaceScope.raisedColor

                Loader {
                    id: bottomLoader
                    x: 16
                    y: 12
                    width: parent.width - 32
                    sourceComponent: page.bottomView
                }
            }
        }
    }
}
