import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui
import Tovrin.Views

// The location permission's button: "Authorized" in the filled button's
// colours once granted, else "Tap to authorize" in the error container's,
// which marks what is missing. Compact (12 at the sides, no room above or
// below the pill) yet at least 80 by 40, and as wide as the longer label,
// so it keeps its size when the label changes. Always enabled.
ElasticButton {
    id: authorize
    property bool granted: false
    property var pressAction: null
    readonly property string label: granted ? GeneralTexts.authorized : GeneralTexts.tapToAuthorize
    readonly property Item button: control

    implicitWidth: control.implicitWidth
    implicitHeight: control.implicitHeight

    T.Button {
        id: control
        objectName: "authorizeButton"
        readonly property color fill: authorize.granted ? Theme.colors.primary : Theme.colors.errorContainer
        readonly property color ink: authorize.granted ? Theme.colors.onPrimary : Theme.colors.onErrorContainer
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        leftPadding: 12
        rightPadding: 12
        topPadding: 0
        bottomPadding: 0
        implicitWidth: Math.max(80, Math.ceil(Math.max(grantedText.implicitWidth, askText.implicitWidth))
                                + leftPadding + rightPadding)
        implicitHeight: Math.max(40, implicitContentHeight + 8)
        Accessible.name: authorize.label
        onClicked: {
            if (typeof authorize.pressAction === "function") {
                const action = authorize.pressAction
                action()
            }
        }
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()

        // Both labels measured: the wider one sets the width.
        AppText {
            id: grantedText
            visible: false
            text: GeneralTexts.authorized
            textStyle: AppTextStyle.Body
            emphasized: true
        }
        AppText {
            id: askText
            visible: false
            text: GeneralTexts.tapToAuthorize
            textStyle: AppTextStyle.Body
            emphasized: true
        }

        background: Rectangle {
            objectName: "authorizeFill"
            radius: height / 2
            color: control.fill
            border.width: control.visualFocus ? 2 : 0
            border.color: Theme.colors.primary
        }
        contentItem: AppText {
            objectName: "authorizeLabel"
            text: authorize.label
            textStyle: AppTextStyle.Body
            emphasized: true
            color: control.ink
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
}
