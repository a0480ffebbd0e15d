import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui
import Tovrin.ServiceScreens

// Creating an account, as the service's registration settings ask: the
// code field only with e-mail verification, the invite code required or
// optional, and the terms link when the service names its terms.
TovrinPage {
    id: page
    objectName: "registerPage"
    readonly property TovrinRegisterPageState pageState: TovrinRegisterPageState {
        onSucceeded: Sheets.close(page, true)
    }

    // In a phone's bottom sheet the page takes the sheet's height: its
    // list has no height of its own to offer.
    SheetContent.fills: true
    title: TovrinTexts.createAccount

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
                objectName: "registerError"
                visible: page.pageState.errorMessage.length > 0
                width: fields.width
                message: page.pageState.errorMessage
            }
            TovrinInputField {
                objectName: "registerEmail"
                width: fields.width
                label: TovrinTexts.emailLabel
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                onEdited: typed => page.pageState.email = typed
            }
            TovrinEmailCodeField {
                objectName: "registerCode"
                visible: page.pageState.emailVerify
                width: fields.width
                codeSender: page.pageState
                onEdited: typed => page.pageState.emailCode = typed
            }
            TovrinPasswordField {
                objectName: "registerPassword"
                width: fields.width
                label: TovrinTexts.passwordLabel
                onEdited: typed => page.pageState.password = typed
            }
            TovrinPasswordField {
                objectName: "registerConfirmation"
                width: fields.width
                label: TovrinTexts.confirmPassword
                onEdited: typed => page.pageState.confirmation = typed
            }
            TovrinInputField {
                objectName: "registerInvite"
                width: fields.width
                label: page.pageState.inviteForce ? TovrinTexts.inviteCodeLabel : TovrinTexts.inviteCodeOptional
                onEdited: typed => page.pageState.inviteCode = typed
                onSubmitted: page.pageState.submit()
            }
            TovrinPrimaryButton {
                objectName: "registerButton"
                width: fields.width
                text: TovrinTexts.create
                busy: page.pageState.busy
                pressAction: function() {
                    page.pageState.submit()
                }
            }
            T.AbstractButton {
                objectName: "termsLink"
                visible: page.pageState.tosUrl.length > 0
                width: fields.width
                implicitHeight: implicitContentHeight + 16
                Accessible.name: TovrinTexts.agreeTerms
                onClicked: page.pageState.openTerms()

                contentItem: AppText {
                    objectName: "termsText"
                    text: TovrinTexts.agreeTerms
                    textStyle: AppTextStyle.Footnote
                    color: Theme.colors.primary
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
