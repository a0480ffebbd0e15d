import QtQuick
import Tovrin.Ui
import Tovrin.ServiceScreens

// One order: its plan (or number), status chip, period and amount, when it
// was made and its trade number; an unpaid order offers to cancel it or to
// go on paying. The buttons stand over a static card: a card without a
// tap action is disabled, and so would be everything inside it.
Item {
    id: card
    required property var order

    readonly property OrderCardState cardState: OrderCardState {
        tradeNo: card.order.tradeNo
        view: card
    }
    readonly property bool unpaid: card.order.status === 0
    // Texts in the language loaded now.
    readonly property string statusText: {
        void TovrinTexts.retry
        return card.cardState.statusText(card.order.status)
    }
    readonly property string periodLabel: {
        void TovrinTexts.retry
        return card.cardState.periodLabel(card.order.period)
    }
    readonly property color statusColor: {
        const tint = card.cardState.statusTint(card.order.status)
        return tint.a > 0 ? tint : Theme.colors.onSurfaceVariant
    }

    objectName: "orderCard"
    implicitHeight: content.implicitHeight + 2 * frame.padding

    TovrinCard {
        id: frame
        anchors.fill: parent
    }

    Column {
        id: content
        x: frame.padding
        y: frame.padding
        width: card.width - 2 * frame.padding
        spacing: 6

        Item {
            width: parent.width
            implicitHeight: Math.max(name.implicitHeight, chip.height)

            AppText {
                id: name
                objectName: "orderName"
                property bool ellipsisAllowed: true
                width: chip.x - 12
                anchors.verticalCenter: parent.verticalCenter
                text: card.order.plan ? card.order.plan.name : TovrinTexts.orderNumber + card.order.id
                textStyle: AppTextStyle.Headline
                emphasized: true
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Rectangle {
                id: chip
                objectName: "orderStatusChip"
                readonly property color tone: card.statusColor
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: statusLabel.implicitWidth + 20
                height: statusLabel.implicitHeight + 8
                radius: height / 2
                color: Qt.rgba(tone.r, tone.g, tone.b, 0.12)

                AppText {
                    id: statusLabel
                    objectName: "orderStatus"
                    anchors.centerIn: parent
                    text: card.statusText
                    textStyle: AppTextStyle.Caption1
                    emphasized: true
                    color: chip.tone
                }
            }
        }
        AppText {
            objectName: "orderAmount"
            width: parent.width
            wrapMode: Text.Wrap
            text: card.periodLabel + "  ·  " + TovrinKit.formatMoney(card.order.payAmount)
            textStyle: AppTextStyle.Subheadline
        }
        AppText {
            objectName: "orderMeta"
            width: parent.width
            wrapMode: Text.WrapAnywhere
            text: TovrinKit.formatDateTime(card.order.createdAt) + "  ·  " + card.order.tradeNo
            textStyle: AppTextStyle.Footnote
            color: Theme.colors.onSurfaceVariant
        }
        Row {
            objectName: "orderActions"
            visible: card.unpaid
            anchors.right: parent.right
            spacing: 8
            topPadding: 4

            TextButton {
                objectName: "orderCancel"
                anchors.verticalCenter: parent.verticalCenter
                enabled: !card.cardState.busy
                text: TovrinTexts.cancelOrder
                onClicked: card.cardState.cancel()
            }
            TovrinFilledButton {
                id: payButton
                objectName: "orderPay"
                anchors.verticalCenter: parent.verticalCenter
                implicitHeight: 40
                busy: card.cardState.busy
                label: busy ? "" : TovrinTexts.continuePayment
                pressAction: function() {
                    card.cardState.pay()
                }

                CommonCircleLoading {
                    objectName: "orderPaySpinner"
                    visible: payButton.busy
                    width: 16
                    height: 16
                    size: 16
                    color: "white"
                }
            }
        }
    }
}
