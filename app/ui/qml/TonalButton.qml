import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui

// A single labelled tonal button: a full pill of the next surface tier up,
// with the label (and an optional filled glyph) in onSurface over it. No
// ripple: the elastic press around it is the feedback. Without
// `pressAction` it is disabled and its content fades to 38 %.
ElasticPress {
    id: root
    property int size: TonalButtonSize.Bar
    property var glyph: null
    property string label
    property var pressAction: null
    readonly property alias button: button

    pressEnabled: button.enabled
    swell: 16

    Rectangle {
        objectName: "tonalPill"
        width: button.implicitWidth
        height: button.implicitHeight
        radius: height / 2
        color: root.SurfaceScope.raisedColor

        TonalButtonTheme {
            anchors.fill: parent
            nested: true
            glass: false
            size: root.size

            T.Button {
                id: button
                objectName: "tonalButton"
                readonly property color content: {
                    const c = Theme.colors.onSurface
                    return enabled ? c : Qt.rgba(c.r, c.g, c.b, 0.38)
                }
                readonly property real extent: TonalButtons.extentOf(root.size)
                enabled: typeof root.pressAction === "function"
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                leftPadding: 14
                rightPadding: 14
                topPadding: 0
                bottomPadding: 0
                implicitWidth: Math.max(extent, implicitContentWidth + leftPadding + rightPadding)
                implicitHeight: Math.max(extent, implicitContentHeight)
                onClicked: root.pressAction()

                contentItem: Row {
                    spacing: 8
                    GlyphIcon {
                        visible: root.glyph !== null
                        anchors.verticalCenter: parent.verticalCenter
                        width: size
                        height: size
                        glyph: root.glyph
                        fill: 1
                        size: TonalButtons.iconSizeOf(root.size)
                        color: button.content
                    }
                    AppText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.label
                        textStyle: AppTextStyle.Body
                        emphasized: true
                        color: button.content
                    }
                }

                background: Rectangle {
                    objectName: "tonalOverlay"
                    radius: height / 2
                    readonly property color base: Theme.colors.onSurface
                    color: Qt.rgba(base.r, base.g, base.b,
                                   TonalButtons.overlayAlpha(button.visualFocus, button.pressed, button.hovered))
                    // The focus ring lies inside the outline.
                    border.width: button.visualFocus ? 2 : 0
                    border.color: Theme.colors.primary
                }
            }
        }
    }
}
