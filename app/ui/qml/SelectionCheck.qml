import QtQuick
import Tovrin.Ui

// The check mark of the chosen entry of a selection list.
GlyphIcon {
    width: 24
    height: 24
    glyph: Glyphs.check
    fill: 1
    size: 24
    color: Theme.colors.primary
}
