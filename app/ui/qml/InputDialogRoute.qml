import QtQuick
import Tovrin.Ui

// An input dialog as the content of a floating-dialog route: it signals
// `done` with what the dialog closed with (the text, the reset value, or
// undefined for Cancel).
InputDialogView {
    id: route
    signal done(var result)

    Connections {
        target: route.dialog
        function onFinished() {
            route.done(route.dialog.resultValue())
        }
    }
}
