import QtQuick
import Tovrin.Ui

// The form's issue banner: nothing without an issue, else the information
// glyph and the issue on the error container. It grows and shrinks from the
// top over 300 ms, and takes no room (no spacing either) once closed.
Item {
    id: banner
    property string text
    readonly property bool open: text !== ""
    // The text stays while the banner shrinks away.
    property string shownText: text

    onTextChanged: {
        if (text !== "")
            shownText = text
    }

    implicitHeight: open ? box.implicitHeight : 0
    height: implicitHeight
    visible: height > 0
    clip: true

    Behavior on height {
        NumberAnimation {
            objectName: "bannerSize"
            duration: Motion.duration(300)
            easing.type: Easing.InOutCubic
        }
    }

    component Banner: ShapeBox {
        id: shape
        property var glyph: null
        property string text
        property color background
        property color foreground
        readonly property real adaptiveScale: 1 + (KitEnvironment.textScale - 1) * 0.5

        topRadius: 24
        bottomRadius: 24
        color: background
        implicitHeight: Math.max(glyphIcon.height, message.implicitHeight) + 24

        Row {
            x: 16
            y: 12
            width: shape.width - 32
            spacing: 8
            LayoutMirroring.enabled: shape.LayoutMirroring.enabled
            GlyphIcon {
                id: glyphIcon
                width: size
                height: size
                size: 20 * shape.adaptiveScale
                glyph: shape.glyph
                color: shape.foreground
            }
            AppText {
                id: message
                objectName: "bannerText"
                width: parent.width - glyphIcon.width - parent.spacing
                text: shape.text
                textStyle: AppTextStyle.Subheadline
                color: shape.foreground
                wrapMode: Text.Wrap
            }
        }
    }

    Banner {
        id: box
        objectName: "banner"
        width: banner.width
        glyph: Glyphs.information
        text: banner.shownText
        background: Theme.colors.errorContainer
        foreground: Theme.colors.onErrorContainer
    }
}
