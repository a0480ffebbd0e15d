import QtQuick
import Tovrin.Ui
import Tovrin.ServiceScreens

// The brand's logo at `size`; the shield glyph at 0.6 of the size in the
// primary colour stands in when the image does not load (checked first, so
// that a missing image logs nothing).
Item {
    id: logo
    property real size: 28
    property url source: "qrc:/assets/images/tovrin_logo.png"
    readonly property bool imageShown: TovrinKit.imageLoads(source)

    implicitWidth: size
    implicitHeight: size

    Image {
        objectName: "logoImage"
        visible: logo.imageShown
        anchors.fill: parent
        source: logo.imageShown ? logo.source : ""
        sourceSize.width: Math.ceil(logo.size * Screen.devicePixelRatio)
        sourceSize.height: Math.ceil(logo.size * Screen.devicePixelRatio)
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
    }
    GlyphIcon {
        objectName: "logoFallback"
        visible: !logo.imageShown
        anchors.centerIn: parent
        width: size
        height: size
        glyph: TovrinGlyphs.shield
        size: logo.size * 0.6
        fill: 1
        color: Theme.colors.primary
    }
}
