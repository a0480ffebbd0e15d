import QtQuick
import Tovrin.Ui

// A sheet's scrolling body with its tool bar floating on top and an
// optional footer at the bottom. The body's vertical views show the kit's
// scroll bar everywhere; the footer rises with the sheet's lift, so it
// stays on screen while the sheet is dragged out.
Item {
    id: bodyWithHeader
    // The surface the sheet's body lies on.
    property color color: SurfaceScope.color
    property Component toolBar: null
    property Component body: null
    property Component footer: null

    ShowBarScrollBehavior {
        id: scrollingBody
        anchors.fill: parent

        Loader {
            objectName: "floatingHeaderBodyContent"
            anchors.fill: parent
            sourceComponent: bodyWithHeader.body
        }
    }

    FloatingHeader {
        objectName: "floatingHeaderBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: bar.implicitHeight
        color: bodyWithHeader.color
        scrimOpacity: 0.9
        solidFraction: 0.5
        extension: 0
        // Glass in the bar (and in the footer) shows the body scrolling
        // under it, never the bar or the footer themselves.
        LiquidGlassHost.backdrop: scrollingBody

        Loader {
            id: bar
            width: parent.width
            sourceComponent: bodyWithHeader.toolBar
        }
    }

    SheetOverhangLift {
        objectName: "floatingHeaderFooter"
        LiquidGlassHost.backdrop: scrollingBody
        visible: bodyWithHeader.footer !== null
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: foot.implicitHeight

        Loader {
            id: foot
            width: parent.width
            sourceComponent: bodyWithHeader.footer
        }
    }
}
