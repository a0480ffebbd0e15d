import QtQuick
import Tovrin.Ui

// Plays the fade-and-scale entrance once, over 300 ms, when first shown;
// under reduced motion the content shows at once.
FadeScaleEnterTransition {
    id: root
    property real run
    progress: Entrance.easeInOut(run)

    NumberAnimation on run {
        id: enter
        running: false
        from: 0
        to: 1
        duration: 300
    }

    Component.onCompleted: {
        if (Motion.reducedMotion)
            run = 1
        else
            enter.start()
    }
}
