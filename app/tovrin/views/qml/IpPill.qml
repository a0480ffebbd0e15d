import QtQuick
import Tovrin.Ui
import Tovrin.ServiceScreens

// The outbound address in a round card.
TovrinCard {
    id: pill
    property string ip

    implicitWidth: address.implicitWidth + leftPadding + rightPadding
    implicitHeight: 28
    radius: height / 2
    padding: 0
    leftPadding: 12
    rightPadding: 12

    AppText {
        id: address
        objectName: "ipPillText"
        anchors.centerIn: parent
        text: pill.ip
        textStyle: AppTextStyle.Caption1
    }
}
