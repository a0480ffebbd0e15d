import QtQuick
import Tovrin.Ui

// Shows its content blurred by a Gaussian of `sigma` pixels (two passes,
// across then down) while sigma is at least `leastSigma`, and draws it
// directly, with no layer, below. The software renderer runs no shaders:
// there the content shows unblurred.
Item {
    id: root
    property real sigma: 0
    default property alias content: holder.data

    // The largest sigma the area makes room for. A blur whose sigma changes
    // every frame holds its area (and so its layers' textures) at the
    // largest it takes instead of growing and shrinking them each frame.
    property real roomSigma: 0

    // Below this sigma the Gaussian moves no pixel by as much as 1 % of the
    // content's contrast: the content is drawn sharp, without the passes.
    readonly property real leastSigma: 0.3
    readonly property bool blurring: sigma >= leastSigma && GraphicsInfo.api !== GraphicsInfo.Software
    // The blur spreads three sigma past the content's edges.
    readonly property real reach: Math.ceil(Math.max(sigma, roomSigma) * 3)
    readonly property rect area: Qt.rect(-reach, -reach, width + 2 * reach, height + 2 * reach)

    // The passes' taps: as few pairs as reach three sigma, each pair's
    // weight (normalised with the centre's) and its offset between its two
    // texels, from sigma alone.
    readonly property int pairs: sigma <= 2 / 3 ? 1 : sigma <= 4 / 3 ? 2 : sigma <= 2 ? 3 : sigma <= 8 / 3 ? 4 : 6
    // The unnormalised weight of tap pair i (texels 2i + 1 and 2i + 2 out),
    // 0 past the pairs, and where its linear tap falls between its texels.
    function pairWeight(i) {
        if (i >= pairs)
            return 0
        const k = -0.5 / Math.max(sigma * sigma, 0.0025)
        const a = 2 * i + 1
        return Math.max(Math.exp(k * a * a) + Math.exp(k * (a + 1) * (a + 1)), 1e-30)
    }
    function pairOffset(i) {
        if (i >= pairs)
            return 0
        const k = -0.5 / Math.max(sigma * sigma, 0.0025)
        const a = 2 * i + 1
        return a + Math.exp(k * (a + 1) * (a + 1)) / pairWeight(i)
    }
    readonly property real tapTotal: 1 + 2 * (pairWeight(0) + pairWeight(1) + pairWeight(2) + pairWeight(3)
                                              + pairWeight(4) + pairWeight(5))
    readonly property url shader: pairs < 6 ? "qrc:/tovrin/shaders/gaussian_blur_" + pairs + ".frag.qsb"
                                            : "qrc:/tovrin/shaders/gaussian_blur.frag.qsb"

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
        property real centre: 1 / root.tapTotal
        property real w0: root.pairWeight(0) / root.tapTotal
        property real w1: root.pairWeight(1) / root.tapTotal
        property real w2: root.pairWeight(2) / root.tapTotal
        property real w3: root.pairWeight(3) / root.tapTotal
        property real w4: root.pairWeight(4) / root.tapTotal
        property real w5: root.pairWeight(5) / root.tapTotal
        property real o0: root.pairOffset(0)
        property real o1: root.pairOffset(1)
        property real o2: root.pairOffset(2)
        property real o3: root.pairOffset(3)
        property real o4: root.pairOffset(4)
        property real o5: root.pairOffset(5)
        fragmentShader: root.shader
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
        property real centre: 1 / root.tapTotal
        property real w0: root.pairWeight(0) / root.tapTotal
        property real w1: root.pairWeight(1) / root.tapTotal
        property real w2: root.pairWeight(2) / root.tapTotal
        property real w3: root.pairWeight(3) / root.tapTotal
        property real w4: root.pairWeight(4) / root.tapTotal
        property real w5: root.pairWeight(5) / root.tapTotal
        property real o0: root.pairOffset(0)
        property real o1: root.pairOffset(1)
        property real o2: root.pairOffset(2)
        property real o3: root.pairOffset(3)
        property real o4: root.pairOffset(4)
        property real o5: root.pairOffset(5)
        fragmentShader: root.shader
    }
}
