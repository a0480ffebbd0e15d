import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui

// The app bar's search input. The caller owns the text; every edit is
// reported through `changed`, the cap of 128 characters and an Escape that
// empties it included.
T.TextField {
    id: field
    signal changed(string text)

    function handleClear() {
        field.clear()
        field.changed("")
    }

    implicitWidth: 240
    implicitHeight: Math.max(40, contentHeight + topPadding + bottomPadding)
    leftPadding: 12 + 20 + 8
    rightPadding: clearButton.visible ? 8 + 28 : 12
    verticalAlignment: TextInput.AlignVCenter
    color: Theme.colors.onSurface
    placeholderText: UiLocalizations.search
    placeholderTextColor: Theme.colors.onSurfaceVariant
    font.pixelSize: Typography.pixelSize(AppTextStyle.Body, KitEnvironment.textScale)
    font.weight: Typography.weight(AppTextStyle.Body)
    inputMethodHints: Qt.ImhNoAutoUppercase
    EnterKey.type: Qt.EnterKeySearch
    // On a page, Escape empties the search first, then leaves the field.
    FieldEscape.enabled: true
    FieldEscape.clears: true
    FieldEscape.onCleared: field.changed("")

    onTextEdited: {
        const kept = SearchFieldLimit.format(text)
        if (kept !== text)
            text = kept
        field.changed(text)
    }

    background: Rectangle {
        radius: 16
        color: field.SurfaceScope.raisedColor
    }

    // A bare template draws no placeholder.
    AppText {
        objectName: "searchHint"
        property bool ellipsisAllowed: true
        visible: field.text.length === 0 && field.preeditText.length === 0
        x: field.leftPadding
        width: field.width - field.leftPadding - field.rightPadding
        anchors.verticalCenter: parent.verticalCenter
        text: field.placeholderText
        color: field.placeholderTextColor
        maximumLineCount: 1
        elide: Text.ElideRight
    }

    GlyphIcon {
        objectName: "searchMagnifier"
        glyph: Glyphs.magnifier
        size: 20
        color: Theme.colors.onSurfaceVariant
        width: 20
        height: 20
        x: 12
        anchors.verticalCenter: parent.verticalCenter
    }

    T.AbstractButton {
        id: clearButton
        objectName: "searchClear"
        visible: field.text.length > 0
        width: 28
        height: 28
        x: field.width - width - 8
        anchors.verticalCenter: parent.verticalCenter
        Accessible.name: UiLocalizations.clearSearch
        onClicked: field.handleClear()
        contentItem: GlyphIcon {
            glyph: Glyphs.cross
            size: 20
            color: Theme.colors.onSurfaceVariant
        }
    }
}
