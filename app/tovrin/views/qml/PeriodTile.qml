import QtQuick
import Tovrin.Ui
import Tovrin.ServiceScreens

// One billing period of the checkout: its radio, the months ("12 months")
// or, for the one-time price and the traffic reset, its label; at the right
// the "Best value" pill when it is the cheapest by the month, and the price.
TovrinSelectCard {
    id: tile
    // A planPeriod.
    required property var period
    // Its month count, 0 for none.
    property int months: 0
    // Its label in the language shown ("One-time", "Traffic reset").
    property string label: tile.period.label
    property bool best: false
    property var pickAction: null

    objectName: "periodTile"
    tapAction: function() {
        const action = tile.pickAction
        if (typeof action === "function")
            action()
    }

    Item {
        x: 16
        width: tile.width - 32
        implicitHeight: Math.max(radio.height, heading.implicitHeight, price.implicitHeight) + 28

        TovrinRadio {
            id: radio
            objectName: "periodRadio"
            anchors.verticalCenter: parent.verticalCenter
            selected: tile.selected
        }
        Item {
            id: heading
            // Where the count and its word do not fit side by side (a narrow
            // window with the "Best value" pill), the word goes under the count.
            readonly property bool stacked: tile.months > 0
                && count.implicitWidth + 6 + unit.implicitWidth > width
            x: radio.width + 12
            width: tag.x - 8 - x
            implicitHeight: tile.months === 0 ? label.implicitHeight
                : stacked ? count.implicitHeight + unit.implicitHeight : count.implicitHeight
            height: implicitHeight
            anchors.verticalCenter: parent.verticalCenter

            AppText {
                id: count
                objectName: "periodMonths"
                visible: tile.months > 0
                text: String(tile.months)
                textStyle: AppTextStyle.Title1
                emphasized: true
            }
            AppText {
                id: unit
                objectName: "periodUnit"
                visible: tile.months > 0
                x: heading.stacked ? 0 : count.implicitWidth + 6
                y: heading.stacked ? count.implicitHeight : count.baselineOffset - baselineOffset
                text: tile.months === 1 ? TovrinTexts.monthUnit : TovrinTexts.monthsUnit
                textStyle: AppTextStyle.Subheadline
                color: Theme.colors.onSurfaceVariant
            }
            AppText {
                id: label
                objectName: "periodLabel"
                visible: tile.months === 0
                width: heading.width
                wrapMode: Text.Wrap
                text: tile.label
                textStyle: AppTextStyle.Headline
                emphasized: true
            }
        }
        Rectangle {
            id: tag
            objectName: "periodBestValue"
            visible: tile.best
            x: price.x - (visible ? width + 8 : 0)
            anchors.verticalCenter: parent.verticalCenter
            width: visible ? bestText.implicitWidth + 16 : 0
            height: bestText.implicitHeight + 6
            radius: height / 2
            color: "#F8C645"

            AppText {
                id: bestText
                objectName: "periodBestValueText"
                anchors.centerIn: parent
                text: TovrinTexts.bestValue
                textStyle: AppTextStyle.Caption1
                emphasized: true
                color: "#1C1C1E"
            }
        }
        TovrinPriceBox {
            id: price
            objectName: "periodPrice"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            amount: tile.period.price
        }
    }
}
