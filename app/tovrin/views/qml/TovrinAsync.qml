import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui
import Tovrin.State
import Tovrin.ServiceScreens

// A value the service loads: the delegate's view once it is loaded (the
// delegate's root reads it as `loaded`), the error banner with Retry when
// the load failed, and a spinner while it loads, even over older data, so
// that a stale value never reads as fresh.
Item {
    id: root
    // An asyncValue of Tovrin.State.
    property var value
    property var retryAction: null
    property Component delegate: null
    readonly property int status: value ? value.status : AsyncValue.Loading

    implicitWidth: status === AsyncValue.Data ? loader.implicitWidth
                   : status === AsyncValue.Error ? failure.implicitWidth : spinner.implicitWidth
    implicitHeight: status === AsyncValue.Data ? loader.implicitHeight
                    : status === AsyncValue.Error ? failure.implicitHeight : spinner.height + 32

    Loader {
        id: loader
        objectName: "asyncLoader"
        width: root.width
        active: root.status === AsyncValue.Data
        sourceComponent: root.delegate
    }
    Binding {
        target: loader.item
        property: "loaded"
        value: root.value ? root.value.value : undefined
        when: loader.item !== null
    }

    Column {
        id: failure
        objectName: "asyncError"
        visible: root.status === AsyncValue.Error
        width: root.width
        spacing: 8

        TovrinErrorBanner {
            width: parent.width
            message: root.value ? TovrinKit.errorText(root.value.error) : ""
        }
        T.Button {
            id: retry
            objectName: "asyncRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            enabled: typeof root.retryAction === "function"
            padding: 10
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            implicitHeight: implicitContentHeight + topPadding + bottomPadding
            onClicked: {
                const action = root.retryAction
                action()
            }
            background: Rectangle {
                radius: height / 2
                color: Theme.colors.primary
                opacity: retry.pressed ? 0.16 : retry.hovered ? 0.08 : 0
            }
            contentItem: AppText {
                text: TovrinTexts.retry
                emphasized: true
                color: Theme.colors.primary
            }
        }
    }

    CommonCircleLoading {
        id: spinner
        objectName: "asyncSpinner"
        visible: root.status === AsyncValue.Loading
        anchors.centerIn: parent
        width: 28
        height: 28
        size: 28
    }
}
