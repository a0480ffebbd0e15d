import QtQuick
import Tovrin.Ui
import Tovrin.ServiceScreens

// The user's plan: its name (or "No subscription") with "Buy a plan" or
// "Renew"; with a plan the traffic left, a bar of the traffic used, and how
// long the plan runs. Above 90 % used the traffic turns to the error
// colour, and so does an expired plan's validity. The button stands over a
// static card: a card without a tap action is disabled, and so would be
// everything inside it.
Item {
    id: card
    // A subscribeInfo.
    required property var info
    readonly property bool hasPlan: card.info.planId !== undefined && card.info.planId > 0
    readonly property bool warns: TovrinAccount.warns(card.info)
    // In the language loaded now, against the clock when it changes. The
    // text read stands in the result: the compiled binding drops a bare
    // `void` read, and with it the change of language.
    readonly property string validity: {
        const language = TovrinTexts.noExpiry
        return language.length >= 0 ? TovrinAccount.validityText(card.info) : language
    }
    readonly property string used: {
        const language = TovrinTexts.usedPrefix
        return language.length >= 0 ? TovrinAccount.usedText(card.info) : language
    }

    objectName: "subscriptionCard"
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
        spacing: 12

        Item {
            width: parent.width
            implicitHeight: Math.max(heading.implicitHeight, storeButton.implicitHeight)

            Column {
                id: heading
                width: storeButton.x - 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                AppText {
                    objectName: "subscriptionCaption"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: TovrinTexts.currentPlan
                    textStyle: AppTextStyle.Footnote
                    color: Theme.colors.onSurfaceVariant
                }
                AppText {
                    objectName: "subscriptionPlan"
                    property bool ellipsisAllowed: true
                    width: parent.width
                    text: card.info.plan !== undefined ? card.info.plan.name : TovrinTexts.noSubscription
                    textStyle: AppTextStyle.Headline
                    emphasized: true
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
            }
            TovrinFilledButton {
                id: storeButton
                objectName: "subscriptionStore"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                label: card.hasPlan ? TovrinTexts.renew : TovrinTexts.buyPlan
                pressAction: () => TovrinStore.openTovrinStore(card)
            }
        }

        AppText {
            objectName: "subscriptionHint"
            visible: !card.hasPlan
            width: parent.width
            wrapMode: Text.Wrap
            text: TovrinTexts.buyPlanHint
            textStyle: AppTextStyle.Footnote
            color: Theme.colors.onSurfaceVariant
        }

        Row {
            objectName: "subscriptionRemaining"
            visible: card.hasPlan

            AppText {
                id: remaining
                objectName: "subscriptionRemainingAmount"
                text: card.hasPlan ? TovrinKit.formatTraffic(card.info.remainingTraffic) : ""
                textStyle: AppTextStyle.Title1
                emphasized: true
                color: card.warns ? Theme.colors.error : Theme.colors.onSurface
            }
            AppText {
                objectName: "subscriptionRemainingSuffix"
                anchors.baseline: remaining.baseline
                text: TovrinTexts.remainingSuffix
                textStyle: AppTextStyle.Footnote
                color: Theme.colors.onSurfaceVariant
            }
        }

        Rectangle {
            objectName: "subscriptionUsage"
            visible: card.hasPlan
            width: parent.width
            height: 8
            radius: 4
            color: Theme.colors.surfaceContainerHighest

            Rectangle {
                objectName: "subscriptionUsageBar"
                width: parent.width * Math.max(0, Math.min(1, card.info.usagePercent))
                height: parent.height
                radius: parent.radius
                color: card.warns ? Theme.colors.error : Theme.colors.primary
            }
        }

        Item {
            visible: card.hasPlan
            width: parent.width
            implicitHeight: Math.max(usedText.implicitHeight, validityText.implicitHeight)

            AppText {
                id: usedText
                objectName: "subscriptionUsed"
                width: Math.min(implicitWidth, parent.width - validityText.implicitWidth - 12)
                wrapMode: Text.Wrap
                text: card.used
                textStyle: AppTextStyle.Footnote
                color: Theme.colors.onSurfaceVariant
            }
            AppText {
                id: validityText
                objectName: "subscriptionValidity"
                anchors.right: parent.right
                width: Math.min(implicitWidth, parent.width - 12 - Math.min(usedText.implicitWidth, parent.width / 2))
                horizontalAlignment: Text.AlignRight
                wrapMode: Text.Wrap
                text: card.validity
                textStyle: AppTextStyle.Footnote
                color: TovrinAccount.expired(card.info) ? Theme.colors.error : Theme.colors.onSurfaceVariant
            }
        }
    }
}
