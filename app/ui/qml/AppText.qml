import QtQuick
import Tovrin.Ui

// The kit's text: a slot of the type ramp at the user's text scale, always
// plain text (catalogue texts can carry outside input such as URLs and
// names, which must never be read as markup).
Text {
    property int textStyle: AppTextStyle.Body
    property bool emphasized: false

    textFormat: Text.PlainText
    color: Theme.colors.onSurface
    font.pixelSize: Typography.pixelSize(textStyle, KitEnvironment.textScale)
    font.weight: Typography.weight(textStyle, emphasized)
    lineHeightMode: Text.FixedHeight
    lineHeight: Typography.leading(textStyle) * KitEnvironment.textScale
}
