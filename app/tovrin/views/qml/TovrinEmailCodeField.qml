import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui
import Tovrin.ServiceScreens

// The e-mail code with its send button: "Get code", a spinner while the
// code is sent, then the resend countdown.
TovrinInputField {
    id: codeField
    // The page's state, which sends the code.
    property QtObject codeSender: null
    readonly property TovrinEmailCodeFieldState codeState: TovrinEmailCodeFieldState {
        codeSender: codeField.codeSender
    }

    label: TovrinTexts.emailCodeLabel
    inputMethodHints: Qt.ImhDigitsOnly

    T.AbstractButton {
        id: sendButton
        objectName: "sendCodeButton"
        implicitWidth: Math.max(sendLabel.implicitWidth, 20) + 20
        implicitHeight: 36
        enabled: !codeField.codeState.sending && codeField.codeState.countdown <= 0
        Accessible.name: sendLabel.text
        onClicked: codeField.codeState.send()

        AppText {
            id: sendLabel
            objectName: "sendCodeLabel"
            visible: !codeField.codeState.sending
            anchors.centerIn: parent
            text: codeField.codeState.countdown > 0
                  ? TovrinTexts.resendInPrefix + codeField.codeState.countdown + TovrinTexts.resendInSuffix
                  : TovrinTexts.getCode
            textStyle: AppTextStyle.Subheadline
            emphasized: true
            color: sendButton.enabled ? Theme.colors.primary : Theme.colors.outline
        }
        CommonCircleLoading {
            visible: codeField.codeState.sending
            anchors.centerIn: parent
            width: 18
            height: 18
            size: 18
        }
    }
}
