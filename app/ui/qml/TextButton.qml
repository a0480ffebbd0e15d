import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui

// The kit's text button. Inside an alert's actions it takes the action's
// look: a pill of at least 48 with 16 at the sides, the default action on
// the primary colour in the emphasized body style, the others in body at
// weight 500; pressed, the background loses alpha; hovered and focused,
// an overlay of the foreground. Elsewhere it is plain primary text.
T.Button {
    id: control

    readonly property bool styled: AlertAction.styled
    readonly property color foregroundColor: !styled ? Theme.colors.primary
                                              : enabled ? AlertAction.foreground : AlertAction.disabledForeground
    readonly property color backgroundColor: !styled ? "transparent"
                                              : !enabled ? AlertAction.disabledBackground
                                              : down ? AlertAction.pressedBackground : AlertAction.background
    readonly property color overlayColor: !styled || down ? "transparent"
                                           : visualFocus ? AlertAction.focusOverlay
                                           : hovered ? AlertAction.hoverOverlay : "transparent"

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(48, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 16
    rightPadding: 16
    topPadding: 0
    bottomPadding: 0
    hoverEnabled: true
    focusPolicy: Qt.TabFocus

    contentItem: AppText {
        objectName: "textButtonLabel"
        text: control.text
        textStyle: AppTextStyle.Body
        emphasized: control.AlertAction.isDefault
        font.weight: control.AlertAction.isDefault ? Typography.weight(AppTextStyle.Body, true) : Font.Medium
        color: control.foregroundColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: ShapeBox {
        objectName: "textButtonBackground"
        // A pill.
        topRadius: Math.min(1000, height / 2)
        bottomRadius: Math.min(1000, height / 2)
        color: control.backgroundColor
        // The focus ring stands off the default action.
        borderWidth: control.visualFocus ? 2 : 0
        borderColor: Theme.colors.primary

        ShapeBox {
            anchors.fill: parent
            topRadius: Math.min(1000, height / 2)
            bottomRadius: Math.min(1000, height / 2)
            color: control.overlayColor
        }
    }
}
