import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui

// The kit's filled button, styled by the tonal button theme around it: on a
// backing that theme's owner draws (nested: transparent, onSurface), on its
// own glass pane (tinted with primary while enabled, regular when disabled,
// onPrimary content), or as the standard primary pill; its paddings and
// least size follow the filled-button theme around it. Without `pressAction`
// it is disabled. No ripple: presses show no overlay.
T.Button {
    id: button
    property var glyph: null
    property string label
    property var pressAction: null
    readonly property bool nested: TonalButtonTheme.nested
    readonly property bool onGlass: TonalButtonTheme.glass
    // The theme's colours are handed to lookOf so that the look follows a
    // theme change: a bare read of them in the binding is compiled away.
    readonly property var look: lookOf(Theme.colors.primary, Theme.colors.onSurface)
    function lookOf(primary: color, onSurface: color): var {
        return TonalButtons.filledLook(nested, onGlass, enabled)
    }
    readonly property color content: look.foreground
    readonly property real extent: TonalButtonTheme.extent
    // The least width and height: the tonal size's extent, moved by the
    // filled-button theme's density.
    readonly property real minimumSide: Math.max(0, extent + FilledButtonTheme.sizeAdjustment)

    enabled: typeof pressAction === "function"
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    leftPadding: FilledButtonTheme.horizontalPadding
    rightPadding: FilledButtonTheme.horizontalPadding
    topPadding: FilledButtonTheme.verticalPadding
    bottomPadding: FilledButtonTheme.verticalPadding
    implicitWidth: Math.max(minimumSide, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(minimumSide, implicitContentHeight + topPadding + bottomPadding)
    Accessible.name: label
    onClicked: {
        const action = pressAction
        action()
    }

    contentItem: Row {
        spacing: 8
        GlyphIcon {
            visible: button.glyph !== null
            anchors.verticalCenter: parent.verticalCenter
            width: size
            height: size
            glyph: button.glyph
            fill: 1
            size: button.TonalButtonTheme.iconSize
            color: button.content
        }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: button.label
            textStyle: AppTextStyle.Body
            emphasized: true
            color: button.content
        }
    }

    background: Item {
        implicitWidth: button.minimumSide
        implicitHeight: button.minimumSide

        LiquidGlassButtonBackground {
            objectName: "filledGlass"
            anchors.fill: parent
            control: button
            visible: button.look.pane >= 0
            preset: button.look.pane >= 0 ? button.look.pane : LiquidGlass.Regular
            tintColor: Theme.colors.primary
        }
        Rectangle {
            objectName: "filledFill"
            anchors.fill: parent
            radius: height / 2
            color: button.look.background
        }
        Rectangle {
            objectName: "tonalOverlay"
            anchors.fill: parent
            radius: height / 2
            // Over a backing the overlay is onSurface; otherwise it is the
            // content colour, as a filled button's own overlay is.
            readonly property color base: button.nested ? Theme.colors.onSurface : button.content
            color: Qt.rgba(base.r, base.g, base.b,
                           TonalButtons.overlayAlpha(button.visualFocus, button.pressed, button.hovered))
        }
        Rectangle {
            objectName: "filledRing"
            // 2 px of primary: inside the outline over a backing, else 1 px
            // off it.
            readonly property real offset: button.look.ringStandsOff ? 3 : 0
            visible: button.visualFocus
            x: -offset
            y: -offset
            width: parent.width + 2 * offset
            height: parent.height + 2 * offset
            radius: height / 2
            color: "transparent"
            border.width: 2
            border.color: Theme.colors.primary
        }
    }
}
