import QtQuick
import Tovrin.Views

// An entry dialog as the content of a floating-dialog route: it owns its
// dialog and signals `done` with the entries, or undefined when dismissed.
EntryDialogView {
    id: route
    signal done(var result)

    Component.onCompleted: dialog.adopt(route)

    Connections {
        target: route.dialog
        function onFinished() {
            route.done(route.dialog.resultValue())
        }
    }
}
