import QtQuick
import Tovrin.Ui

// Shows its content blurred by a Gaussian of `sigma` pixels (two passes,
// across then down) while sigma is at least `leastSigma`, and draws it
// directly, with no layer, below. The software renderer runs no shaders:
// there the content shows unblurred.
//
// While sigma is large the passes run on a coarser copy of the content, one
// texel for every `coarseness` pixels each way: the content's picture is
// shrunk to it (each texel a tent over the pixels around it), blurred there
// and drawn back up through linear filtering. A Gaussian that wide keeps
// nothing as fine as the texels, and its passes shade a quarter (half
// resolution) or a sixteenth (a quarter) of the pixels, with fewer taps.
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

    // From these sigmas on the passes run at half and at a quarter of the
    // resolution: what the coarser texels still fold back into the picture
    // (a pattern finer than them, such as text) the blur spreads out to
    // within four grey levels of the full Gaussian on rows of text. Past a
    // sigma of 4 that is closer than the full-resolution passes come, whose
    // twelve texels each way no longer reach three sigma.
    readonly property real halfSigma: 2
    readonly property real quarterSigma: 4
    // The coarsest the passes may go (1 keeps them at full resolution, as a
    // reference to compare with).
    property int coarsest: 4
    readonly property int coarseness: !blurring ? 1
                                                : sigma >= quarterSigma && coarsest >= 4 ? 4
                                                : sigma >= halfSigma && coarsest >= 2 ? 2 : 1
    // The Gaussian the passes run, in their texels. Shrinking the picture
    // takes a tent 2c pixels wide over it (a variance of c² / 6) and the
    // linear filter that draws it back up a tent c wide (c² / 6 again): the
    // passes blur by what is left of sigma² after both.
    readonly property real passSigma: coarseness === 1
                                      ? sigma
                                      : Math.sqrt(Math.max(sigma * sigma / (coarseness * coarseness) - 1 / 3, 0))

    // The blur spreads three sigma past the content's edges. The area is a
    // whole number of the coarsest texels wide and high.
    readonly property real reach: Math.ceil(Math.max(sigma, roomSigma) * 3)
    readonly property rect area: Qt.rect(-reach, -reach, Math.ceil((width + 2 * reach) / 4) * 4,
                                         Math.ceil((height + 2 * reach) / 4) * 4)
    // The passes' textures, in pixels: 0 by 0 (the area's own size) unless
    // coarse.
    readonly property int textureWidth: coarseness === 1 ? 0 : area.width / coarseness
    readonly property int textureHeight: coarseness === 1 ? 0 : area.height / coarseness

    // The passes' taps: as few pairs as reach three (pass) sigma, each
    // pair's weight (normalised with the centre's) and its offset between
    // its two texels, from the pass sigma alone.
    readonly property int pairs: passSigma <= 2 / 3 ? 1 : passSigma <= 4 / 3 ? 2 : passSigma <= 2 ? 3 : passSigma <= 8 / 3 ? 4 : 6
    // The unnormalised weight of tap pair i (texels 2i + 1 and 2i + 2 out),
    // 0 past the pairs, and where its linear tap falls between its texels.
    function pairWeight(i) {
        if (i >= pairs)
            return 0
        const k = -0.5 / Math.max(passSigma * passSigma, 0.0025)
        const a = 2 * i + 1
        return Math.max(Math.exp(k * a * a) + Math.exp(k * (a + 1) * (a + 1)), 1e-30)
    }
    function pairOffset(i) {
        if (i >= pairs)
            return 0
        const k = -0.5 / Math.max(passSigma * passSigma, 0.0025)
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

    // The picture shrunk to the coarse texels (only while they are coarse).
    ShaderEffect {
        id: shrink
        x: root.area.x
        y: root.area.y
        width: root.area.width
        height: root.area.height
        visible: root.coarseness > 1
        property var source: captured
        property vector2d pixel: Qt.vector2d(1 / Math.max(1, width), 1 / Math.max(1, height))
        fragmentShader: root.coarseness > 2 ? "qrc:/tovrin/shaders/downsample_4.frag.qsb"
                                            : "qrc:/tovrin/shaders/downsample_2.frag.qsb"
    }

    ShaderEffectSource {
        id: shrunk
        sourceItem: root.coarseness > 1 ? shrink : null
        hideSource: root.coarseness > 1
        textureSize.width: root.textureWidth
        textureSize.height: root.textureHeight
        visible: false
    }

    ShaderEffect {
        id: across
        x: root.area.x
        y: root.area.y
        width: root.area.width
        height: root.area.height
        visible: root.blurring
        property var source: root.coarseness > 1 ? shrunk : captured
        property vector2d direction: Qt.vector2d(root.coarseness / Math.max(1, width), 0)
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
        textureSize.width: root.textureWidth
        textureSize.height: root.textureHeight
        visible: false
    }

    ShaderEffect {
        id: blurDown
        objectName: "blurDown"
        x: root.area.x
        y: root.area.y
        width: root.area.width
        height: root.area.height
        visible: root.blurring
        property var source: acrossTexture
        property vector2d direction: Qt.vector2d(0, root.coarseness / Math.max(1, height))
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

    // The coarse blur, drawn back up through linear filtering. (The pass
    // down stays at the coarse texels: its paired taps must fall on their
    // texels' centres.)
    ShaderEffectSource {
        id: finished
        x: root.area.x
        y: root.area.y
        width: root.area.width
        height: root.area.height
        sourceItem: root.coarseness > 1 ? blurDown : null
        hideSource: root.coarseness > 1
        textureSize.width: root.textureWidth
        textureSize.height: root.textureHeight
        visible: root.coarseness > 1
    }
}
