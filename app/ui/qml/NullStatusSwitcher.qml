import QtQuick
import Tovrin.Ui

// Wraps a list page's content: blank (and the content not built) while the
// first load runs, then the content, the page's empty state (`empty`), or a
// "no results" state while a search leaves nothing. Only the first load
// blanks the page; later loads keep what shows. The first state after the
// load shows at once; changing state cross-fades (300 ms in, 150 ms out,
// growing from 0.92).
Item {
    id: switcher
    property bool isLoading: false
    property bool isEmpty: false
    property bool isSearching: false
    property Component empty: null
    property Component child: null
    property bool loaded: false
    property bool shownOnce: false
    readonly property int slot: loaded ? NullStatusLayout.slotOf(isEmpty, isSearching) : NullStatusLayout.Loading

    Component.onCompleted: loaded = !isLoading
    onIsLoadingChanged: {
        if (!isLoading)
            loaded = true
    }

    // A layer reaches its switcher through `host`: an inline component
    // sees none of the file's ids.
    component Layer: Item {
        id: layer
        required property var host
        property int slot
        property Component source
        readonly property bool shown: host.slot === slot
        property real progress
        property bool incoming: true
        readonly property real curved: incoming ? Entrance.emphasizedDecelerate(progress) : Entrance.easeIn(progress)
        readonly property alias item: loader.item

        anchors.fill: parent
        visible: progress > 0
        opacity: curved
        scale: 0.92 + 0.08 * curved
        z: incoming ? 1 : 0

        Loader {
            id: loader
            anchors.fill: parent
            active: layer.shown || layer.progress > 0
            sourceComponent: layer.source
        }

        NumberAnimation on progress {
            id: run
            running: false
        }

        function follow() {
            run.stop()
            if (shown) {
                incoming = true
                if (!host.shownOnce) {
                    // Made when the first load ends: no cross-fade.
                    host.shownOnce = true
                    progress = 1
                    return
                }
                run.from = progress
                run.to = 1
                run.duration = Motion.duration(300) * (1 - progress)
            } else {
                incoming = false
                run.from = progress
                run.to = 0
                run.duration = Motion.duration(150) * progress
            }
            if (run.duration <= 0)
                progress = run.to
            else
                run.start()
        }
        onShownChanged: follow()
        Component.onCompleted: {
            if (shown)
                follow()
        }
    }

    Layer {
        host: switcher
        objectName: "contentLayer"
        slot: NullStatusLayout.Content
        source: switcher.child
    }
    Layer {
        host: switcher
        objectName: "emptyLayer"
        slot: NullStatusLayout.Empty
        source: switcher.empty
    }
    Layer {
        host: switcher
        objectName: "noResultsLayer"
        slot: NullStatusLayout.NoResults
        source: Component {
            NullStatus {
                objectName: "noResults"
                title: UiLocalizations.noSearchResults
                illustration: NullStatusIllustration.Search
            }
        }
    }
}
