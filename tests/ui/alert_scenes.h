#pragma once

// Alert content the offscreen and the GPU suites both show.

#include <QByteArray>

namespace tovrin::test {

/// A form with a toggle at the end of its title, as the list-entry dialog
/// has; `title` and `hint` are its texts.
inline const QByteArray formDialogWithToggle = R"(
import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui
CommonDialog {
    id: form
    signal done(var result)
    property string hint
    form: true
    titleTrailing: T.Switch {
        implicitWidth: 52
        implicitHeight: 32
        checked: true
        indicator: Rectangle {
            width: 52; height: 32; radius: 16
            color: Theme.colors.primary
            Rectangle { x: 24; y: 4; width: 24; height: 24; radius: 12; color: Theme.colors.onPrimary }
        }
    }
    Rectangle {
        width: parent.width
        height: 96
        radius: FilledInputTheme.radius
        color: FilledInputTheme.fillColor.valid ? FilledInputTheme.fillColor : SurfaceScope.raisedColor
        AppText {
            x: FilledInputTheme.horizontalPadding
            y: FilledInputTheme.verticalPadding
            width: parent.width - 2 * x
            text: form.hint
            color: Theme.colors.onSurfaceVariant
            wrapMode: Text.Wrap
        }
    }
    actions: [
        TextButton { text: UiLocalizations.cancel },
        TextButton { text: UiLocalizations.submit }
    ]
}
)";

} // namespace tovrin::test
