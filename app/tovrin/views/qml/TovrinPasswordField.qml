import QtQuick
import Tovrin.ServiceScreens

// A password with its show/hide toggle; hidden when it starts. No smart
// dashes or quotes exist on this platform's fields, and the hidden text
// keeps no predictions.
TovrinInputField {
    id: password
    property bool obscure: true

    echoMode: obscure ? TextInput.Password : TextInput.Normal
    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase

    ObscureToggle {
        obscured: password.obscure
        toggleAction: function() {
            password.obscure = !password.obscure
        }
    }
}
