import QtQuick
import Tovrin.Ui

// The service screens' card: the kit's card on the tier above its
// surroundings, pressable only with a tap action. A selected card carries a
// 1.6 px primary border inside its outline, drawn over its content.
CommonCard {
    id: card
    property var tapAction: null
    property bool selected: false

    pressAction: tapAction
    // Without an action the card is static, not a disabled button.
    passive: tapAction === null
    isSelected: selected
    radius: 20
    padding: 16

    readonly property ShapeBox selectionBorder: ShapeBox {
        objectName: "cardSelectionBorder"
        parent: card
        z: 2
        width: card.width
        height: card.height
        visible: card.selected
        topRadius: card.topRadius
        bottomRadius: card.bottomRadius
        color: "transparent"
        borderWidth: 1.6
        borderColor: Theme.colors.primary
    }
}
