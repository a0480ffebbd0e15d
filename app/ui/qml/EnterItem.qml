import QtQuick
import Tovrin.Ui

// One element of an empty-state block: invisible for `delay` ms, then fades
// in while rising 12 px. Decides once, when first shown; rests at once under
// reduced motion or while its page is still arriving.
FadeSlideEnterTransition {
    id: root
    property int delay: 0
    property real run
    readonly property int runDuration: Entrance.enterDuration(delay)
    readonly property real intervalStart: Entrance.enterStart(delay)
    property bool skipped: false

    distance: 12
    progress: skipped ? 1 : Entrance.interval(run, intervalStart, 1)

    NumberAnimation on run {
        id: enter
        running: false
        from: 0
        to: 1
        duration: root.runDuration
    }

    Component.onCompleted: {
        skipped = Entrance.skips(root)
        if (!skipped)
            enter.start()
    }
}
