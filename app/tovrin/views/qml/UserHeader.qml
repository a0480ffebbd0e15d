import QtQuick
import Tovrin.Ui
import Tovrin.ServiceScreens

// Who is signed in: a round avatar with the e-mail's first letter, the
// e-mail, and when the account was made.
TovrinCard {
    id: header
    // A userInfo.
    required property var user

    objectName: "userHeader"

    Item {
        width: parent.width
        implicitHeight: Math.max(avatar.height, lines.implicitHeight)

        Rectangle {
            id: avatar
            objectName: "userAvatar"
            width: 48
            height: 48
            radius: width / 2
            anchors.verticalCenter: parent.verticalCenter
            color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.14)

            AppText {
                objectName: "userAvatarLetter"
                anchors.centerIn: parent
                text: TovrinAccount.avatarLetter(header.user.email)
                textStyle: AppTextStyle.Title2
                emphasized: true
                color: Theme.colors.primary
            }
        }
        Column {
            id: lines
            x: avatar.width + 14
            width: parent.width - x
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            AppText {
                objectName: "userEmail"
                property bool ellipsisAllowed: true
                width: parent.width
                text: header.user.email
                textStyle: AppTextStyle.Headline
                emphasized: true
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            AppText {
                objectName: "userJoined"
                visible: header.user.createdAt !== undefined
                width: parent.width
                wrapMode: Text.Wrap
                text: visible ? TovrinTexts.joined + TovrinKit.formatDate(header.user.createdAt) : ""
                textStyle: AppTextStyle.Footnote
                color: Theme.colors.onSurfaceVariant
            }
        }
    }
}
