import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui

// The kit's pressable card: the next tier up as its fill, its content one
// tier higher, a focus ring only after keyboard focus moves. Without an
// action the card is disabled; a passive card keeps its colours and simply
// ignores presses.
T.Button {
    id: card
    property var pressAction: null
    property bool passive: false
    property bool destructive: false
    property bool isSelected: false
    // Plays the kit's fade-and-scale entrance when first shown (at once
    // under reduced motion).
    property bool animateEntry: false
    property real entry: 1
    property real radius: 16
    // Card rows of a section round only their outer edge.
    property real topRadius: radius
    property real bottomRadius: radius
    default property alias content: scope.data

    readonly property bool showsRing: activeFocus && (FocusMovedByKey.moved || card.RemoteFocusAdapter.enabled)
    readonly property color ringColor: destructive ? Theme.colors.error : Theme.colors.primary
    readonly property color fillColor: destructive ? Theme.colors.errorContainer : SurfaceScope.raisedColor
    readonly property bool looksEnabled: enabled || passive
    readonly property color contentColor: {
        if (!looksEnabled) {
            const c = Theme.colors.onSurface
            return Qt.rgba(c.r, c.g, c.b, 0.38)
        }
        return destructive ? Theme.colors.onErrorContainer : Theme.colors.onSurfaceVariant
    }

    enabled: !passive && pressAction !== null
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    padding: 0
    implicitWidth: scope.childrenRect.width + leftPadding + rightPadding
    implicitHeight: scope.childrenRect.height + topPadding + bottomPadding
    Accessible.selected: isSelected

    opacity: animateEntry ? Entrance.scaleOpacity(Entrance.easeInOut(entry)) : 1
    scale: animateEntry ? Entrance.scaleOf(Entrance.easeInOut(entry)) : 1

    NumberAnimation {
        id: entryRun
        target: card
        property: "entry"
        objectName: "cardEntry"
        running: false
        from: 0
        to: 1
        duration: 300
    }

    Component.onCompleted: {
        if (animateEntry && !Motion.reducedMotion) {
            entry = 0
            entryRun.start()
        }
    }

    onClicked: {
        if (!passive && pressAction) {
            const action = pressAction
            action()
        }
    }

    background: ShapeBox {
        objectName: "cardBackground"
        topRadius: card.topRadius
        bottomRadius: card.bottomRadius
        color: card.fillColor
        // The ring lies inside the outline.
        borderWidth: card.showsRing ? 2 : 0
        borderColor: card.ringColor
    }

    contentItem: SurfaceScope {
        id: scope
        level: card.SurfaceScope.raisedLevel
    }
}
