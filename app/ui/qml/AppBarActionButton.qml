import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui

// One icon button of an app bar or section header, from an action object
// {glyph, tooltip, onPressed, isLoading, isSelected}: a spinner of the
// icon's size (and no action) while loading, primary behind the glyph
// while selected. Where a tonal button theme asks for glass it stands on its
// own pane: tinted with primary while selected, regular otherwise. Under a
// tonal button theme it takes that theme's size: a square of its extent with
// an icon (or spinner) of its icon size; outside one, 36 and 20.
T.AbstractButton {
    id: button
    property var entry: ({})
    property real extent: TonalButtonTheme.active ? TonalButtonTheme.extent : 36
    property real iconSize: TonalButtonTheme.active ? TonalButtonTheme.iconSize : 20
    property bool onGlass: TonalButtonTheme.glass
    readonly property bool loading: entry.isLoading === true
    readonly property bool selected: entry.isSelected === true
    readonly property bool filled: selected && !onGlass

    implicitWidth: extent
    implicitHeight: extent
    enabled: typeof entry.onPressed === "function" && !loading
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    Accessible.name: entry.tooltip !== undefined ? entry.tooltip : ""

    onClicked: {
        if (typeof entry.onPressed === "function")
            entry.onPressed()
    }
    // Return presses a focused button as Space does.
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()

    background: Item {
        Rectangle {
            objectName: "actionFill"
            anchors.fill: parent
            visible: !button.onGlass
            radius: height / 2
            color: button.filled ? Theme.colors.primary : "transparent"
        }
        LiquidGlass {
            objectName: "actionGlass"
            anchors.fill: parent
            visible: button.onGlass
            preset: button.selected ? LiquidGlass.Tinted : LiquidGlass.Regular
            tintColor: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.82)
            pressed: button.pressed
        }
        Rectangle {
            objectName: "actionOverlay"
            anchors.fill: parent
            radius: height / 2
            // Focus and hover tint onSurface; a press shows nothing (the
            // elastic press is the feedback).
            readonly property color base: Theme.colors.onSurface
            color: Qt.rgba(base.r, base.g, base.b,
                           TonalButtons.overlayAlpha(button.visualFocus, button.pressed, button.hovered))
        }
        Rectangle {
            objectName: "actionRing"
            // 2 px of primary inside the outline, or 1 px off a glass pane.
            readonly property real offset: button.onGlass ? 3 : 0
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

    contentItem: Item {
        GlyphIcon {
            objectName: "actionGlyph"
            visible: !button.loading
            anchors.centerIn: parent
            width: size
            height: size
            glyph: button.entry.glyph !== undefined ? button.entry.glyph : null
            size: button.iconSize
            // On primary while selected: the fill, or the primary-tinted pane on glass.
            color: button.selected ? Theme.colors.onPrimary : Theme.colors.onSurface
            opacity: button.enabled ? 1 : 0.38
        }
        CommonCircleLoading {
            objectName: "actionSpinner"
            visible: button.loading
            anchors.centerIn: parent
            width: size
            height: size
            size: button.iconSize
        }
    }
}
