import QtQuick
import Tovrin.Ui

// The pencil at the end of a row: a 48 by 48 icon button with a tooltip
// that runs the row's edit action. Return or Space presses it.
AppBarActionButton {
    id: button
    property string tooltip
    property var editAction: null

    extent: 48
    iconSize: 24
    entry: ({
            glyph: Glyphs.pencil,
            tooltip: button.tooltip,
            onPressed: button.editAction,
            isLoading: false,
            isSelected: false
        })
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
}
