import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui
import Tovrin.Service
import Tovrin.ServiceScreens

// The account could not be loaded: what went wrong, and three ways out:
// load it again, change the server route, or log out keeping the proxy
// profile on this device.
Column {
    id: failure
    // The failure's text (an asyncValue's error).
    property string error

    objectName: "sessionError"
    spacing: 12

    TovrinErrorBanner {
        objectName: "sessionErrorBanner"
        width: failure.width
        message: TovrinTexts.accountLoadFailed + TovrinKit.errorText(failure.error)
    }
    TovrinPrimaryButton {
        objectName: "sessionRetry"
        width: failure.width
        text: TovrinTexts.retry
        pressAction: () => TovrinService.invalidate("auth")
    }
    Repeater {
        model: [
            {"name": "sessionSwitchRoute", "text": TovrinTexts.switchRoute,
             "run": () => TovrinSignIn.showApiSelector(failure)},
            {"name": "sessionLogOut", "text": TovrinTexts.logOutShort, "run": () => TovrinService.logout(true)}
        ]

        T.Button {
            id: action
            required property var modelData
            objectName: action.modelData.name
            anchors.horizontalCenter: parent.horizontalCenter
            padding: 10
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            implicitHeight: implicitContentHeight + topPadding + bottomPadding
            onClicked: {
                const run = action.modelData.run
                run()
            }
            background: Rectangle {
                radius: height / 2
                color: Theme.colors.primary
                opacity: action.pressed ? 0.16 : action.hovered ? 0.08 : 0
            }
            contentItem: AppText {
                text: action.modelData.text
                emphasized: true
                color: Theme.colors.primary
            }
        }
    }
}
