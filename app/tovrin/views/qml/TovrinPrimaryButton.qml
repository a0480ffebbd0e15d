import QtQuick
import Tovrin.Ui
import Tovrin.ServiceScreens

// The page's main action: a 48 px brand button showing its label, or a
// 20 px white spinner in its place while busy.
TovrinFilledButton {
    id: primary
    property string text

    label: busy ? "" : text

    CommonCircleLoading {
        objectName: "primarySpinner"
        visible: primary.busy
        width: 20
        height: 20
        size: 20
        color: "white"
    }
}
