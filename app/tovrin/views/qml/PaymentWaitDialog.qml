import QtQuick
import Tovrin.Ui
import Tovrin.ServiceScreens

// The wait while the service has not seen the payment: it asks about the
// order every 3 s and on "I've paid", and closes once the order is paid
// (true) or cancelled, or when the user goes back (false). A payment page
// the desktop could not open is never spoken of as open.
CommonDialog {
    id: dialog
    signal done(var result)
    property string tradeNo
    property string paymentData
    // Whether the desktop opened the payment link before the wait began.
    property bool linkOpened: true

    readonly property PaymentWaitDialogState waitState: PaymentWaitDialogState {
        tradeNo: dialog.tradeNo
        paymentData: dialog.paymentData
        linkOpened: dialog.linkOpened
        view: dialog
        onFinished: paid => dialog.done(paid)
    }

    title: TovrinTexts.waitingForPayment

    Column {
        width: parent ? parent.width : 0
        spacing: 16
        topPadding: 8

        CommonCircleLoading {
            objectName: "paymentWaitSpinner"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 28
            height: 28
            size: 28
        }
        AppText {
            objectName: "paymentWaitText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: !dialog.waitState.isLink ? TovrinTexts.finishPaying
                : dialog.waitState.linkOpened ? TovrinTexts.finishPayingOnPage
                : TovrinTexts.finishPayingPageNotOpened
            textStyle: dialog.contentTextStyle
            color: dialog.contentColor
        }
    }

    actions: [
        TextButton {
            objectName: "paymentReopen"
            visible: dialog.waitState.isLink
            text: TovrinTexts.reopen
            onClicked: dialog.waitState.reopen()
        },
        TextButton {
            objectName: "paymentBack"
            text: TovrinTexts.back
            onClicked: dialog.waitState.back()
        },
        TextButton {
            objectName: "paymentPaid"
            text: TovrinTexts.ivePaid
            onClicked: dialog.waitState.check(true)
        }
    ]
}
