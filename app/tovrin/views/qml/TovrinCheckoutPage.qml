import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui
import Tovrin.Service
import Tovrin.ServiceScreens

// The checkout of one plan: the billing period, an optional coupon, the
// payment method, what it all costs, and "Place order", which settles an
// unpaid order first and closes the page once the new one is paid.
TovrinPage {
    id: checkout
    objectName: "checkoutPage"
    required property var plan

    readonly property TovrinCheckoutPageState pageState: TovrinCheckoutPageState {
        plan: checkout.plan
        view: checkout
    }
    // Each tile's entry, month count, whether it is the best value, and tap.
    readonly property var periodTiles: Array.from(checkout.pageState.periods).map((entry, index) => ({
                "entry": entry,
                "index": index,
                "months": checkout.pageState.monthsOf(entry.period),
                "best": index === checkout.pageState.bestValueIndex,
                "pick": () => checkout.pageState.selectPeriod(index)
            }))

    title: checkout.plan.name
    bottomView: Component {
        Item {
            implicitHeight: Math.max(due.implicitHeight, placeButton.implicitHeight)

            Column {
                id: due
                width: placeButton.x - 12
                anchors.verticalCenter: parent.verticalCenter

                AppText {
                    objectName: "checkoutToPayLabel"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: TovrinTexts.toPay
                    textStyle: AppTextStyle.Footnote
                    color: Theme.colors.onSurfaceVariant
                }
                AppText {
                    objectName: "checkoutToPay"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: TovrinKit.formatMoney(checkout.pageState.toPay)
                    textStyle: AppTextStyle.Title2
                    emphasized: true
                    color: Theme.colors.primary
                }
            }
            TovrinPrimaryButton {
                id: placeButton
                objectName: "checkoutPlaceOrder"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 160
                text: TovrinTexts.placeOrder
                busy: checkout.pageState.submitting
                pressAction: checkout.pageState.periodIndex >= 0 ? checkout.pageState.submit : null
            }
        }
    }

    ListHeader {
        objectName: "checkoutPeriodsHeader"
        width: parent ? parent.width : 0
        title: TovrinTexts.billingPeriod
    }
    Column {
        objectName: "checkoutPeriods"
        width: parent ? parent.width : 0
        spacing: 10

        Repeater {
            model: checkout.periodTiles

            PeriodTile {
                id: tile
                required property var modelData
                width: parent ? parent.width : 0
                period: tile.modelData.entry
                months: tile.modelData.months
                label: {
                    void TovrinTexts.monthUnit
                    return checkout.pageState.labelOf(tile.modelData.entry.period)
                }
                best: tile.modelData.best
                selected: checkout.pageState.periodIndex === tile.modelData.index
                pickAction: tile.modelData.pick
            }
        }
    }

    ListHeader {
        objectName: "checkoutCouponHeader"
        width: parent ? parent.width : 0
        title: TovrinTexts.haveCoupon
    }
    Column {
        width: parent ? parent.width : 0
        spacing: 6

        TovrinInputField {
            id: couponField
            objectName: "checkoutCoupon"
            width: parent.width
            label: TovrinTexts.enterCoupon
            onTextChanged: checkout.pageState.editCoupon(couponField.text)
            onSubmitted: checkout.pageState.checkCoupon()

            T.AbstractButton {
                id: applyButton
                objectName: "checkoutApplyCoupon"
                implicitWidth: Math.max(applyLabel.implicitWidth, 20) + 20
                implicitHeight: 36
                enabled: !checkout.pageState.checkingCoupon
                Accessible.name: TovrinTexts.applyCoupon
                onClicked: checkout.pageState.checkCoupon()

                AppText {
                    id: applyLabel
                    visible: !checkout.pageState.checkingCoupon
                    anchors.centerIn: parent
                    text: TovrinTexts.applyCoupon
                    textStyle: AppTextStyle.Subheadline
                    emphasized: true
                    color: applyButton.enabled ? Theme.colors.primary : Theme.colors.outline
                }
                CommonCircleLoading {
                    objectName: "checkoutCouponSpinner"
                    visible: checkout.pageState.checkingCoupon
                    anchors.centerIn: parent
                    width: 18
                    height: 18
                    size: 18
                }
            }
        }
        AppText {
            objectName: "checkoutCouponLine"
            width: parent.width
            wrapMode: Text.Wrap
            text: {
                void TovrinTexts.couponHint
                return checkout.pageState.couponLine
            }
            textStyle: AppTextStyle.Footnote
            color: checkout.pageState.couponApplied ? Theme.colors.primary : Theme.colors.onSurfaceVariant
        }
    }

    TovrinAsync {
        objectName: "checkoutMethodsAsync"
        width: parent ? parent.width : 0
        value: checkout.pageState.methodsValue !== null ? checkout.pageState.methodsValue.value : undefined
        retryAction: function() {
            TovrinService.invalidate("paymentMethods")
        }
        delegate: Column {
            id: methodList
            property var loaded
            readonly property var methods: checkout.pageState.methods

            TovrinEmpty {
                objectName: "checkoutNoMethods"
                visible: methodList.methods.length === 0
                width: methodList.width
                text: TovrinTexts.noPaymentMethods
            }
            Section {
                objectName: "checkoutMethods"
                width: methodList.width
                title: TovrinTexts.paymentMethod

                Repeater {
                    model: methodList.methods

                    PaymentMethodTile {
                        id: methodTile
                        required property var modelData
                        width: parent ? parent.width : 0
                        method: methodTile.modelData
                        feeText: {
                            void TovrinTexts.feeLabel
                            return checkout.pageState.feeTextOf(methodTile.modelData)
                        }
                        selected: checkout.pageState.methodId === methodTile.modelData.id
                        pickAction: () => checkout.pageState.chooseMethod(methodTile.modelData.id)
                    }
                }
            }
        }
    }

    TovrinCard {
        objectName: "checkoutSummary"
        width: parent ? parent.width : 0

        Column {
            width: parent.width
            spacing: 8

            Repeater {
                model: [
                    {"name": "checkoutPrice", "label": TovrinTexts.priceLabel, "shown": true,
                     "value": TovrinKit.formatMoney(checkout.pageState.price)},
                    {"name": "checkoutDiscount", "label": TovrinTexts.discountLabel,
                     "shown": checkout.pageState.discount > 0,
                     "value": "-" + TovrinKit.formatMoney(checkout.pageState.discount)},
                    {"name": "checkoutFee", "label": TovrinTexts.feeLabel, "shown": checkout.pageState.fee > 0,
                     "value": TovrinKit.formatMoney(checkout.pageState.fee)}
                ]

                Item {
                    id: line
                    required property var modelData
                    objectName: line.modelData.name
                    visible: line.modelData.shown
                    width: parent ? parent.width : 0
                    implicitHeight: Math.max(lineLabel.implicitHeight, lineValue.implicitHeight)

                    AppText {
                        id: lineLabel
                        objectName: "summaryLabel"
                        width: lineValue.x - 12
                        wrapMode: Text.Wrap
                        text: line.modelData.label
                        textStyle: AppTextStyle.Subheadline
                        color: Theme.colors.onSurfaceVariant
                    }
                    AppText {
                        id: lineValue
                        objectName: "summaryValue"
                        anchors.right: parent.right
                        text: line.modelData.value
                        textStyle: AppTextStyle.Subheadline
                        emphasized: true
                    }
                }
            }
        }
    }
}
