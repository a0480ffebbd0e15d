import QtQuick
import Tovrin.Ui
import Tovrin.ServiceScreens

// The welcome's header: the brand gradient, the waves in the welcome's
// colour along its bottom edge, and the badge, name and tagline. A short
// header (the welcome gives the form room while its error banner shows)
// draws a smaller badge, and none where even a small one does not fit.
Item {
    id: header
    // The colour of the welcome below, which the waves run into.
    property color backgroundColor: "white"
    readonly property real wavesHeight: 56
    // The room above the waves, less a margin at the top.
    readonly property real room: height - wavesHeight - 16
    readonly property real badgeSize: Math.min(96, room - title.implicitHeight - tagline.implicitHeight
                                                    - 2 * brand.spacing)
    readonly property bool badgeShown: badgeSize >= 40


    TovrinGradientPill {
        objectName: "welcomeGradient"
        anchors.fill: parent
        rounded: false
    }

    WavesPainter {
        objectName: "welcomeWaves"
        width: parent.width
        height: header.wavesHeight
        y: parent.height - height + 1
        color: header.backgroundColor
    }

    Column {
        id: brand
        objectName: "welcomeBrand"
        width: parent.width - 48
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -20
        spacing: 10

        Rectangle {
            objectName: "welcomeBadge"
            visible: header.badgeShown
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.round(header.badgeSize)
            height: width
            radius: width / 2
            color: Qt.rgba(1, 1, 1, 0.14)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.45)

            TovrinLogo {
                anchors.centerIn: parent
                size: Math.round(parent.width * 2 / 3)
            }
        }
        AppText {
            id: title
            objectName: "welcomeTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: TovrinTexts.brandFullName
            textStyle: AppTextStyle.Title2
            emphasized: true
            color: "white"
        }
        AppText {
            id: tagline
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
