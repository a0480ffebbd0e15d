pragma ComponentBehavior: Bound
import QtQuick
import Tovrin.Ui
import Tovrin.ServiceScreens

// The commission figures: what can be drawn, large, over the invited
// count, the rate, what is pending and what was earned in all.
TovrinCard {
    id: grid
    // An InviteData value; undefined shows zeros.
    property var invite
    readonly property var figures: invite ? invite : {
        "availableCommission": 0,
        "registeredCount": 0,
        "commissionRate": 0,
        "pendingCommission": 0,
        "totalCommission": 0
    }

    objectName: "statGrid"

    Column {
        width: grid.availableWidth
        spacing: 14

        Column {
            width: parent.width
            spacing: 2

            AppText {
                width: parent.width
                text: TovrinTexts.commissionAvailable
                textStyle: AppTextStyle.Footnote
                color: Theme.colors.onSurfaceVariant
                wrapMode: Text.Wrap
            }
            AppText {
                objectName: "statAvailable"
                width: parent.width
                text: TovrinKit.formatMoney(grid.figures.availableCommission)
                textStyle: AppTextStyle.Title1
                emphasized: true
                color: Theme.colors.primary
                wrapMode: Text.WrapAnywhere
            }
        }
        Row {
            id: figureRow
            width: parent.width
            readonly property real cell: width / 4

            Repeater {
                model: [
                    {"name": "statInvited", "label": TovrinTexts.invited,
                     "value": grid.figures.registeredCount + TovrinTexts.invitedUnit},
                    {"name": "statRate", "label": TovrinTexts.commissionRate,
                     "value": grid.figures.commissionRate + "%"},
                    {"name": "statPending", "label": TovrinTexts.commissionPending,
                     "value": TovrinKit.formatMoney(grid.figures.pendingCommission)},
                    {"name": "statTotal", "label": TovrinTexts.totalEarned,
                     "value": TovrinKit.formatMoney(grid.figures.totalCommission)}
                ]

                Column {
                    id: cell
                    required property var modelData
                    width: figureRow.cell
                    spacing: 2

                    AppText {
                        width: cell.width - 4
                        text: cell.modelData.label
                        textStyle: AppTextStyle.Caption1
                        color: Theme.colors.onSurfaceVariant
                        wrapMode: Text.Wrap
                    }
                    AppText {
                        objectName: cell.modelData.name
                        width: cell.width - 4
                        text: cell.modelData.value
                        textStyle: AppTextStyle.Subheadline
                        emphasized: true
                        wrapMode: Text.WrapAnywhere
                    }
                }
            }
        }
    }
}
