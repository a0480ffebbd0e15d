import QtQuick
import Tovrin.Ui

// A single labelled tonal button: a full pill of the next surface tier up,
// with the label (and an optional filled glyph) in onSurface over it. It
// never stands on glass itself: a filled button under a glass tonal button
// theme does. Without `pressAction` it is disabled and its content fades to
// 38 %.
ElasticPress {
    id: root
    property int size: TonalButtonSize.Bar
    property var glyph: null
    property string label
    property var pressAction: null
    readonly property alias button: button

    pressEnabled: button.enabled
    growth: 16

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

            FilledButton {
                id: button
                objectName: "tonalButton"
                anchors.fill: parent
                glyph: root.glyph
                label: root.label
                pressAction: root.pressAction
            }
        }
    }
}
