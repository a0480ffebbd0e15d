import QtQuick
import Tovrin.ServiceScreens

// The live figures while the proxy runs: download and upload per second of
// the newest sample, and the node's latency.
TovrinCard {
    id: card
    property string downloadText
    property string uploadText
    property string delayText

    implicitHeight: columns.implicitHeight + topPadding + bottomPadding

    Row {
        id: columns
        width: parent.width
        readonly property real columnWidth: width / 3

        Stat {
            objectName: "statDownload"
            width: columns.columnWidth
            glyph: TovrinGlyphs.arrowDown
            label: TovrinTexts.downloadLabel
            value: card.downloadText
            unit: TovrinTexts.perSecond
        }
        Stat {
            objectName: "statUpload"
            width: columns.columnWidth
            glyph: TovrinGlyphs.arrowUp
            label: TovrinTexts.uploadLabel
            value: card.uploadText
            unit: TovrinTexts.perSecond
        }
        Stat {
            objectName: "statLatency"
            width: columns.columnWidth
            glyph: TovrinGlyphs.gauge
            label: TovrinTexts.latencyLabel
            value: card.delayText
            unit: card.delayText === TovrinTexts.noDelay ? "" : TovrinTexts.msUnit
        }
    }
}
