import QtQuick
import Tovrin.Ui
import Tovrin.ServiceScreens

// One payment method of the checkout: a row with its radio, the name, and
// its fee ("Fee 1%", "Fee 3% + ¥1.00") when it has one.
ListItem {
    id: tile
    // A paymentMethod.
    required property var method
    property bool selected: false
    property string feeText
    property var pickAction: null

    objectName: "paymentMethodTile"
    title: tile.method.name
    subtitle: tile.feeText.length > 0 ? tile.feeText : null
    leading: TovrinRadio {
        objectName: "paymentMethodRadio"
        selected: tile.selected
    }
    tapAction: function() {
        const action = tile.pickAction
        if (typeof action === "function")
            action()
    }
}
