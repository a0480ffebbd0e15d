import QtQuick
import Tovrin.Ui
import Tovrin.ServiceScreens

// An amount in minor units as money in the headline size and the primary
// colour, with an optional suffix (a period) in small secondary text, on the
// well colour of its surroundings.
Rectangle {
    id: box
    property real amount: 0
    property string suffix

    radius: 16
    color: SurfaceScope.raisedColor
    implicitWidth: row.implicitWidth + 32
    implicitHeight: row.implicitHeight + 24

    Row {
        id: row
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        AppText {
            id: price
            objectName: "priceText"
            text: TovrinKit.formatMoney(box.amount)
            textStyle: AppTextStyle.Headline
            emphasized: true
            color: Theme.colors.primary
        }
        AppText {
            objectName: "priceSuffix"
            visible: box.suffix.length > 0
            anchors.baseline: price.baseline
            text: box.suffix
            textStyle: AppTextStyle.Footnote
            color: Theme.colors.onSurfaceVariant
        }
    }
}
