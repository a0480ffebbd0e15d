import QtQuick
import Tovrin.Ui
import Tovrin.ServiceScreens

// A failure shown in place: the error sign and the message in small text
// on the error container colour.
Rectangle {
    id: banner
    property string message

    radius: 16
    color: Theme.colors.errorContainer
    implicitWidth: 320
    implicitHeight: Math.max(sign.height, text.implicitHeight) + 24

    GlyphIcon {
        id: sign
        x: 14
        y: 12
        width: size
        height: size
        glyph: TovrinGlyphs.errorSign
        size: 20
        fill: 1
        color: Theme.colors.error
    }
    AppText {
        id: text
        objectName: "errorBannerText"
        x: sign.x + sign.width + 10
        y: 12 + Math.max(0, (sign.height - lineHeight) / 2)
        width: banner.width - x - 14
        wrapMode: Text.Wrap
        text: banner.message
        textStyle: AppTextStyle.Footnote
        color: Theme.colors.onErrorContainer
    }
}
