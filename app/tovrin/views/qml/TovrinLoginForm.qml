pragma ComponentBehavior: Bound
import QtQuick
import Tovrin.Ui
import Tovrin.ServiceScreens

// The e-mail and password form the welcome and the sign-in sheet share:
// the banner, the two fields, "Log in" and the row under it (the secondary
// action, a separator and "Forgot password", or "Forgot password" alone).
// Enter in the e-mail moves to the password; Enter in the password signs in.
Column {
    id: form
    // Runs after a successful sign-in.
    property var successAction: null
    // Shown before "Forgot password" in the row under the button.
    property Component secondaryAction: null
    // The error banner is shown above the fields.
    readonly property bool bannerShown: formState.errorMessage.length > 0
    readonly property TovrinLoginFormState formState: TovrinLoginFormState {
        onSucceeded: {
            const success = form.successAction
            if (typeof success === "function")
                success()
        }
    }

    spacing: 14

    TovrinErrorBanner {
        objectName: "loginError"
        visible: form.bannerShown
        width: form.width
        message: form.formState.errorMessage
    }

    TovrinInputField {
        id: email
        objectName: "loginEmail"
        width: form.width
        label: TovrinTexts.emailLabel
        text: form.formState.email
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        onEdited: typed => form.formState.email = typed
        onSubmitted: password.field.forceActiveFocus()
    }

    TovrinPasswordField {
        id: password
        objectName: "loginPassword"
        width: form.width
        label: TovrinTexts.passwordLabel
        obscure: form.formState.obscure
        onObscureChanged: form.formState.obscure = obscure
        onEdited: typed => form.formState.password = typed
        onSubmitted: form.formState.login()
    }

    TovrinPrimaryButton {
        objectName: "loginButton"
        width: form.width
        text: TovrinTexts.logIn
        busy: form.formState.busy
        pressAction: function() {
            form.formState.login()
        }
    }

    Row {
        objectName: "loginLinks"
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 4

        Loader {
            objectName: "loginSecondary"
            active: form.secondaryAction !== null
            visible: active
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: form.secondaryAction
        }
        AppText {
            objectName: "loginSeparator"
            visible: form.secondaryAction !== null
            anchors.verticalCenter: parent.verticalCenter
            text: TovrinTexts.rowSeparator
            textStyle: AppTextStyle.Footnote
            color: Theme.colors.outlineVariant
        }
        TextButton {
            objectName: "forgotPassword"
            anchors.verticalCenter: parent.verticalCenter
            text: TovrinTexts.forgotPassword
            onClicked: TovrinSignIn.openForgetPassword(form)
        }
    }
}
