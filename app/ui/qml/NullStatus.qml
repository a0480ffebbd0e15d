import QtQuick
import Tovrin.Ui

// One empty-state block: illustration, title, optional description and
// action, entering one after the other (0, 60, 120, 180 ms). Compact below
// a window height of 560. At most 320 wide, it scrolls when taller than the
// page and sits with 40 % of the free height above it.
//
// Its scroll view takes its controller once, when created: inside a snap
// sheet one that follows the sheet's dragging, otherwise a plain one.
Item {
    id: status
    property string title
    property string description
    property Item action: null
    property int illustration: NullStatusIllustration.Data

    readonly property real windowHeight: Window.height > 0 ? Window.height : 1000
    readonly property bool compact: NullStatusLayout.compact(windowHeight)
    readonly property real blockWidth: Math.min(320, Math.max(0, width - 64))
    readonly property real blockHeight: column.implicitHeight + 48

    implicitWidth: Math.min(320, column.implicitWidth) + 64
    implicitHeight: blockHeight

    Flickable {
        id: scroller
        objectName: "nullStatusScroll"
        width: status.width
        height: Math.min(status.height, status.blockHeight)
        y: NullStatusLayout.blockTop(status.height, height)
        contentWidth: width
        contentHeight: status.blockHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBehavior.bar: true
        property ScrollController controller: null
        Component.onCompleted: {
            controller = ScrollControllers.sheetScrollController(scroller)
            controller.view = scroller
        }

        Column {
            id: column
            objectName: "nullStatusColumn"
            x: (scroller.width - width) / 2
            y: 24
            width: status.blockWidth

            EnterItem {
                objectName: "enterIllustration"
                delay: 0
                anchors.horizontalCenter: parent.horizontalCenter
                EmptyIllustration {
                    objectName: "illustration"
                    illustration: status.illustration
                    size: NullStatusLayout.illustrationSize(status.windowHeight)
                    width: size
                    height: size
                }
            }
            Item {
                objectName: "illustrationGap"
                width: 1
                height: NullStatusLayout.illustrationGap(status.windowHeight)
            }
            EnterItem {
                objectName: "enterTitle"
                delay: 60
                width: column.width
                AppText {
                    objectName: "nullStatusTitle"
                    width: column.width
                    text: status.title
                    textStyle: AppTextStyle.Headline
                    color: Theme.colors.onSurface
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    // An empty title still takes one line.
                    height: Math.max(implicitHeight, lineHeight)
                }
            }
            Item {
                width: 1
                height: 8
                visible: status.description !== ""
            }
            EnterItem {
                objectName: "enterDescription"
                visible: status.description !== ""
                delay: 120
                width: column.width
                AppText {
                    width: column.width
                    text: status.description
                    textStyle: AppTextStyle.Subheadline
                    color: Theme.colors.onSurfaceVariant
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
            }
            Item {
                width: 1
                height: 24
                visible: status.action !== null
            }
            EnterItem {
                id: actionEntry
                objectName: "enterAction"
                visible: status.action !== null
                delay: NullStatusLayout.actionDelay(status.description !== "")
                anchors.horizontalCenter: parent.horizontalCenter
                ViewSlot {
                    content: status.action
                    width: implicitWidth
                }
            }
        }
    }
}
