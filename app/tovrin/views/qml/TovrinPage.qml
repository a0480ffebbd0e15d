import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui

// The page frame of the service pages: a bar with the title and an
// optional action, the children in a list that always scrolls (clear of the
// bar and of the bottom inset), and an optional bottom bar on the card
// surface. With a refresh action, pulling the list down at its top runs it;
// the action answers an operation (`running`, `finished`) whose end ends the
// refresh, or nothing when it is done at once.
Item {
    id: page
    property string title
    property var refreshAction: null
    // The bar's action: { glyph, onPressed, tooltip, isLoading }, or null.
    property var barAction: null
    property Component bottomView: null
    default property alias content: column.data
    property bool refreshing: false
    readonly property real pullDistance: 72
    readonly property real bottomInset: BottomInsetScope.value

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

    Item {
        id: bar
        objectName: "pageBar"
        width: parent.width
        height: 56

        AppText {
            objectName: "pageTitle"
            property bool ellipsisAllowed: true
            x: 16
            width: parent.width - x - (barButton.visible ? barButton.width + 8 : 16)
            anchors.verticalCenter: parent.verticalCenter
            text: page.title
            textStyle: AppTextStyle.Title3
            emphasized: true
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        T.Button {
            id: barButton
            objectName: "pageAction"
            visible: page.barAction !== null
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            enabled: page.barAction !== null && typeof page.barAction.onPressed === "function"
                     && !page.barAction.isLoading
            Accessible.name: page.barAction ? page.barAction.tooltip || "" : ""
            onClicked: {
                const pressed = page.barAction.onPressed
                pressed()
            }
            background: null
        }
        GlyphIcon {
            visible: barButton.visible && !(page.barAction && page.barAction.isLoading)
            anchors.centerIn: barButton
            width: size
            height: size
            glyph: page.barAction ? page.barAction.glyph : null
            size: 24
            color: barButton.enabled ? Theme.colors.primary : Theme.colors.outline
        }
        CommonCircleLoading {
            visible: barButton.visible && page.barAction !== null && page.barAction.isLoading === true
            anchors.centerIn: barButton
            width: 20
            height: 20
            size: 20
        }
    }

    Flickable {
        id: list
        objectName: "pageList"
        property bool pullArmed: false
        anchors.top: bar.bottom
        anchors.bottom: bottomBar.visible ? bottomBar.top : parent.bottom
        width: parent.width
        contentWidth: width
        contentHeight: column.implicitHeight + 16 + (bottomBar.visible ? 0 : page.bottomInset)
        boundsBehavior: Flickable.DragOverBounds
        clip: true
        // Only a drag that starts at the list's top pulls to refresh.
        onDraggingChanged: {
            if (dragging) {
                pullArmed = contentY <= 0
            } else if (pullArmed && contentY < -page.pullDistance) {
                pullArmed = false
                page.refresh()
            }
        }

        Column {
            id: column
            x: 16
            y: 4
            width: list.width - 32
            spacing: 12
        }
    }

    CommonCircleLoading {
        objectName: "pageRefresh"
        visible: page.refreshing || list.contentY < -8
        anchors.horizontalCenter: parent.horizontalCenter
        y: bar.height + 8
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
        height: visible ? bottomLoader.implicitHeight + 24 + page.bottomInset : 0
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
