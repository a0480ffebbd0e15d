import QtQuick
import Tovrin.Ui

// The footnote under a section, at the left edge in both directions.
Item {
    id: foot
    property string footer
    readonly property real scale_: KitEnvironment.textScale

    implicitWidth: text.implicitWidth + ListKit.mAp(32, scale_)
    implicitHeight: text.implicitHeight + ListKit.mAp(8, scale_)

    AppText {
        id: text
        objectName: "footerText"
        x: ListKit.mAp(16, foot.scale_)
        y: ListKit.mAp(8, foot.scale_)
        width: foot.width - ListKit.mAp(32, foot.scale_)
        text: foot.footer
        textStyle: AppTextStyle.Footnote
        color: Theme.colors.onSurfaceVariant
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        LayoutMirroring.enabled: false
    }
}
