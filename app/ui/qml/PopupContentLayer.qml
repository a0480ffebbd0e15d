import QtQuick
import Tovrin.Ui

// A popup's content under its blur, and a picture of both that the popup's
// card draws clipped to its outline while `layered` (the content itself is
// then hidden). Neither layer exists once the content is whole and drawn
// directly.
Item {
    id: root
    property real sigma: 0
    // The most the content is blurred while it fades in.
    property alias roomSigma: blur.roomSigma
    property bool layered: false
    // Where the content goes, at the layer's size.
    readonly property Item slot: slot
    // The picture's texture provider and the area it covers (the blur
    // spreads past the edges).
    readonly property Item picture: picture
    readonly property rect area: blur.area
    // The blur itself (how coarse its passes run, whether it blurs at all).
    readonly property Item blur: blur

    BlurredLayer {
        id: blur
        anchors.fill: parent
        sigma: root.sigma

        Item {
            id: slot
            width: root.width
            height: root.height
        }
    }

    ShaderEffectSource {
        id: picture
        sourceItem: root.layered ? blur : null
        hideSource: root.layered
        sourceRect: blur.area
        // As coarse as the blur's passes: the card draws it back up.
        textureSize.width: blur.textureWidth
        textureSize.height: blur.textureHeight
        live: true
        textureMirroring: ShaderEffectSource.NoMirroring
        visible: false
    }
}
