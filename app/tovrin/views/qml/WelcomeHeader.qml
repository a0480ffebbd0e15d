import QtQuick
import Tovrin.Ui
import Tovrin.ServiceScreens

// The welcome's header: the brand gradient, the waves in the welcome's
// colour along its bottom edge, and the badge, name and tagline.
Item {
    id: header
    // The colour of the welcome below, which the waves run into.
    property color backgroundColor: "white"


    TovrinGradientPill {
        objectName: "welcomeGradient"
        anchors.fill: parent
        rounded: false
    }

    WavesPainter {
        objectName: "welcomeWaves"
        width: parent.width
        height: 56
        y: parent.height - height + 1
        color: header.backgroundColor
    }

    Column {
        objectName: "welcomeBrand"
        width: parent.width - 48
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -20
        spacing: 10

        Rectangle {
            objectName: "welcomeBadge"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 96
            height: 96
            radius: 48
            color: Qt.rgba(1, 1, 1, 0.14)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.45)

            TovrinLogo {
                anchors.centerIn: parent
                size: 64
            }
        }
        AppText {
            objectName: "welcomeTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: TovrinTexts.brandFullName
            textStyle: AppTextStyle.Title2
            emphasized: true
            color: "white"
        }
        AppText {
            objectName: "welcomeTagline"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: TovrinTexts.tagline
            textStyle: AppTextStyle.Footnote
            color: Qt.rgba(1, 1, 1, 0.8)
        }
    }
}
