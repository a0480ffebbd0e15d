import QtQuick
import Tovrin.Ui

// Makes the filled buttons below it compact, over whatever the theme above
// sets: 8 at the sides, none above or below, and a least side 8 smaller
// (visual density -2 in both directions). Their tap target is the button
// itself, as on every desktop button of the kit.
FilledButtonTheme {
    horizontalPadding: 8
    verticalPadding: 0
    visualDensity: -2
    implicitWidth: childrenRect.width
    implicitHeight: childrenRect.height
}
