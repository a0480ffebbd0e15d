import QtQuick
import Tovrin.Ui
import Tovrin.ServiceScreens

// The power-button home's title: the 28 px logo and the brand's two words
// in one emphasised title line, the second in the primary colour.
Row {
    spacing: 8

    TovrinLogo {
        anchors.verticalCenter: parent.verticalCenter
        size: 28
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        AppText {
            text: TovrinTexts.brandName
            textStyle: AppTextStyle.Title3
            emphasized: true
        }
        AppText {
            text: TovrinTexts.brandVpn
            textStyle: AppTextStyle.Title3
            emphasized: true
            color: Theme.colors.primary
        }
    }
}
