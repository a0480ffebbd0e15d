import QtQuick
import Tovrin.Ui
import Tovrin.ServiceScreens

// The sign-in sheet: the form alone, closing the sheet with true once
// signed in.
TovrinPage {
    id: page
    objectName: "loginPage"

    // In a phone's bottom sheet the page takes the sheet's height: its
    // list has no height of its own to offer.
    SheetContent.fills: true
    title: TovrinTexts.logIn

    Item {
        width: parent ? parent.width : 0
        implicitHeight: form.implicitHeight + 8

        TovrinLoginForm {
            id: form
            objectName: "loginForm"
            y: 8
            width: Math.min(parent.width, 420)
            anchors.horizontalCenter: parent.horizontalCenter
            successAction: function() {
                Sheets.close(page, true)
            }
        }
    }
}
