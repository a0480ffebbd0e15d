import QtQuick
import Tovrin.Ui
import Tovrin.ServiceScreens

// Setting a new password with a code sent to the e-mail. Only a reset the
// service confirmed closes the page.
TovrinPage {
    id: page
    objectName: "forgetPasswordPage"
    readonly property TovrinForgetPasswordPageState pageState: TovrinForgetPasswordPageState {
        onSucceeded: Sheets.close(page, null)
    }

    title: TovrinTexts.resetPasswordTitle

    Item {
        width: parent ? parent.width : 0
        implicitHeight: fields.implicitHeight + 8

        Column {
            id: fields
            y: 8
            width: Math.min(parent.width, 420)
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 14

            TovrinErrorBanner {
                objectName: "resetError"
                visible: page.pageState.errorMessage.length > 0
                width: fields.width
                message: page.pageState.errorMessage
            }
            TovrinInputField {
                objectName: "resetEmail"
                width: fields.width
                label: TovrinTexts.emailLabel
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                onEdited: typed => page.pageState.email = typed
            }
            TovrinEmailCodeField {
                objectName: "resetCode"
                width: fields.width
                codeSender: page.pageState
                onEdited: typed => page.pageState.emailCode = typed
            }
            TovrinPasswordField {
                objectName: "resetPassword"
                width: fields.width
                label: TovrinTexts.newPassword
                onEdited: typed => page.pageState.password = typed
            }
            TovrinPasswordField {
                objectName: "resetConfirmation"
                width: fields.width
                label: TovrinTexts.confirmNewPassword
                onEdited: typed => page.pageState.confirmation = typed
                onSubmitted: page.pageState.submit()
            }
            TovrinPrimaryButton {
                objectName: "resetButton"
                width: fields.width
                text: TovrinTexts.resetPassword
                busy: page.pageState.busy
                pressAction: function() {
                    page.pageState.submit()
                }
            }
        }
    }
}
