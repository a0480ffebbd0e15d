import QtQuick
import Tovrin.Ui

// Shows its content blurred by a Gaussian of `sigma` pixels (two passes,
// across then down) while sigma is above 0, and draws it directly, with no
// layer, at 0. The software renderer runs no shaders: there the content
// shows unblurred.
Item {
    id: root
    property real sigma: 0
    default property alias content: holder.data

    // The largest sigma the area makes room for. A blur whose sigma changes
    // every frame holds its area (and so its layers' textures) at the
    // largest it takes instead of growing and shrinking them each frame.
    property real roomSigma: 0

    readonly property bool blurring: sigma > 0 && GraphicsInfo.api !== GraphicsInfo.Software
    // The blur spreads three sigma past the content's edges.
    readonly property real reach: Math.ceil(Math.max(sigma, roomSigma) * 3)
    readonly property rect area: Qt.rect(-reach, -reach, width + 2 * reach, height + 2 * reach)

    Item {
        id: holder
        anchors.fill: parent
    }

    ShaderEffectSource {
        id: captured
        sourceItem: root.blurring ? holder : null
        hideSource: root.blurring
        sourceRect: root.area
        visible: false
    }

    ShaderEffect {
        id: across
        x: root.area.x
        y: root.area.y
        width: root.area.width
        height: root.area.height
        visible: root.blurring
        property var source: captured
        property vector2d direction: Qt.vector2d(1 / Math.max(1, width), 0)
        property real sigma: root.sigma
        fragmentShader: "qrc:/tovrin/shaders/gaussian_blur.frag.qsb"
    }

    ShaderEffectSource {
        id: acrossTexture
        sourceItem: root.blurring ? across : null
        hideSource: root.blurring
        visible: false
    }

    ShaderEffect {
        objectName: "blurDown"
        x: root.area.x
        y: root.area.y
        width: root.area.width
        height: root.area.height
        visible: root.blurring
        property var source: acrossTexture
        property vector2d direction: Qt.vector2d(0, 1 / Math.max(1, height))
        property real sigma: root.sigma
        fragmentShader: "qrc:/tovrin/shaders/gaussian_blur.frag.qsb"
    }
}
