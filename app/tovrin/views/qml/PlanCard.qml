import QtQuick
import Tovrin.Ui
import Tovrin.ServiceScreens

// One plan of the store: its radio, name and summary, the lowest price
// "from", and under them the feature list (an unsupported feature crossed
// and struck through); a plan without a feature list shows its description
// instead, only while selected.
TovrinSelectCard {
    id: card
    required property var plan
    property var pickAction: null
    readonly property var features: card.plan.features
    readonly property bool hasFeatures: card.features !== undefined && card.features !== null
    readonly property string description: card.hasFeatures ? "" : TovrinKit.plainText(card.plan.content)
    // "100 GB data · 3 devices · 300 Mbps", from the page's state.
    property string summary

    objectName: "planCard"
    tapAction: function() {
        const action = card.pickAction
        if (typeof action === "function")
            action()
    }

    Column {
        id: body
        x: 16
        width: card.width - 32
        topPadding: 16
        bottomPadding: 16
        spacing: 12

        Item {
            width: parent.width
            implicitHeight: Math.max(heading.implicitHeight, price.visible ? price.implicitHeight : 0)

            TovrinRadio {
                id: radio
                objectName: "planRadio"
                anchors.verticalCenter: parent.verticalCenter
                selected: card.selected
            }
            Column {
                id: heading
                x: radio.width + 12
                width: (price.visible ? price.x - 12 : parent.width) - x
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                AppText {
                    objectName: "planName"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: card.plan.name
                    textStyle: AppTextStyle.Headline
                    emphasized: true
                }
                AppText {
                    objectName: "planSummary"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: card.summary
                    textStyle: AppTextStyle.Footnote
                    color: Theme.colors.onSurfaceVariant
                }
            }
            TovrinPriceBox {
                id: price
                objectName: "planPrice"
                visible: card.plan.lowestPrice !== undefined
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                amount: visible ? card.plan.lowestPrice : 0
                suffix: TovrinTexts.priceFrom
            }
        }

        Column {
            objectName: "planFeatures"
            visible: card.hasFeatures && card.features.length > 0
            width: parent.width
            spacing: 6

            Repeater {
                model: card.hasFeatures ? card.features : []

                Row {
                    id: featureRow
                    required property var modelData
                    objectName: "planFeature"
                    readonly property bool supported: featureRow.modelData.support
                    width: parent ? parent.width : 0
                    spacing: 8

                    GlyphIcon {
                        objectName: "planFeatureMark"
                        anchors.verticalCenter: parent.verticalCenter
                        width: size
                        height: size
                        size: 18
                        glyph: featureRow.supported ? Glyphs.check : Glyphs.cross
                        color: featureRow.supported ? "#34C759" : Theme.colors.onSurfaceVariant
                    }
                    AppText {
                        objectName: "planFeatureText"
                        width: featureRow.width - 26
                        anchors.verticalCenter: parent.verticalCenter
                        wrapMode: Text.Wrap
                        text: featureRow.modelData.feature
                        textStyle: AppTextStyle.Subheadline
                        color: featureRow.supported ? Theme.colors.onSurface : Theme.colors.onSurfaceVariant
                        font.strikeout: !featureRow.supported
                    }
                }
            }
        }

        AppText {
            objectName: "planDescription"
            visible: card.selected && card.description.length > 0
            width: parent.width
            wrapMode: Text.Wrap
            text: card.description
            textStyle: AppTextStyle.Subheadline
            color: Theme.colors.onSurfaceVariant
        }
    }
}
