import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui
import Tovrin.Views

// The page shown when the start failed: the badge, the title and the tip,
// the error and its trace as selectable text, and at the bottom Clear data,
// Copy and Exit, end-aligned and wrapping end-aligned when narrow. Every
// decision is the state's; the page only asks before clearing.
Rectangle {
    id: page
    required property InitErrorScreenState state
    readonly property bool busy: state !== null && state.busy
    readonly property real maxWidth: 720
    readonly property Item actionBar: bar

    color: SurfaceScope.color

    function confirmClear() {
        const overlays = page.overlays()
        overlays.showFloatingDialog(page, confirmDialog, {}, answer => {
            if (answer === true)
                page.state.clearData()
        })
    }

    function overlays() {
        return KitOverlays.of(page)
    }

    Connections {
        target: page.state
        function onNotice(text) {
            snack.show(text)
        }
    }

    Flickable {
        id: scroller
        objectName: "initErrorBody"
        ScrollBehavior.bar: true
        anchors.top: parent.top
        anchors.bottom: bar.top
        width: parent.width
        contentWidth: width
        contentHeight: column.height + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            x: (scroller.width - width) / 2
            y: 24
            width: Math.min(page.maxWidth, scroller.width - 48)
            spacing: 16

            Rectangle {
                objectName: "initErrorBadge"
                width: 56
                height: 56
                radius: 28
                color: Theme.colors.errorContainer
                GlyphIcon {
                    anchors.centerIn: parent
                    width: size
                    height: size
                    size: 28
                    glyph: Glyphs.warning
                    color: Theme.colors.onErrorContainer
                }
            }
            AppText {
                objectName: "initErrorTitle"
                width: column.width
                text: ViewTexts.initFailed
                textStyle: AppTextStyle.Title2
                emphasized: true
                wrapMode: Text.Wrap
            }
            AppText {
                objectName: "initErrorTip"
                width: column.width
                text: ViewTexts.initFailedTip
                textStyle: AppTextStyle.Subheadline
                color: Theme.colors.onSurfaceVariant
                lineHeightMode: Text.ProportionalHeight
                lineHeight: 1.6
                wrapMode: Text.Wrap
            }
            ErrorSection {
                objectName: "errorSection"
                width: column.width
                label: ViewTexts.errorDetails
                body: page.state !== null ? page.state.error : ""
                background: Theme.colors.errorContainer
                foreground: Theme.colors.onErrorContainer
                bodyStyle: AppTextStyle.Subheadline
                emphasized: true
            }
            ErrorSection {
                objectName: "traceSection"
                width: column.width
                label: ViewTexts.stackTrace
                body: page.state !== null ? page.state.stackTrace : ""
                background: page.SurfaceScope.raisedColor
                foreground: Theme.colors.onSurfaceVariant
                bodyStyle: AppTextStyle.Footnote
                monospace: true
                bodyLineHeight: 1.5
            }
        }
    }

    component ErrorSection: Column {
        id: section
        property string label
        property string body
        property color background
        property color foreground
        property int bodyStyle: AppTextStyle.Subheadline
        property bool emphasized: false
        property bool monospace: false
        property real bodyLineHeight: 1
        spacing: 8

        AppText {
            width: section.width
            text: section.label
            textStyle: AppTextStyle.Subheadline
            emphasized: true
            wrapMode: Text.Wrap
        }
        ShapeBox {
            width: section.width
            height: bodyText.implicitHeight + 32
            topRadius: 24
            bottomRadius: 24
            color: section.background
            TextEdit {
                id: bodyText
                objectName: "sectionBody"
                x: 16
                y: 16
                width: parent.width - 32
                text: section.body
                readOnly: true
                selectByMouse: true
                persistentSelection: true
                activeFocusOnTab: false
                wrapMode: TextEdit.Wrap
                color: section.foreground
                selectionColor: Theme.colors.primary
                selectedTextColor: Theme.colors.onPrimary
                font.pixelSize: Typography.pixelSize(section.bodyStyle, KitEnvironment.textScale)
                font.weight: Typography.weight(section.bodyStyle, section.emphasized)
                Component.onCompleted: {
                    if (section.monospace)
                        font.family = "monospace"
                }
                Keys.onPressed: event => {
                    if (event.matches(StandardKey.Copy)) {
                        copy()
                        event.accepted = true
                    }
                }
            }
        }
    }

    Rectangle {
        id: bar
        objectName: "initErrorBar"
        anchors.bottom: parent.bottom
        width: parent.width
        height: buttons.height + 32 + BottomInsetScope.value
        color: SurfaceScope.color

        // End-aligned lines, 8 apart; a button that does not fit starts the
        // next line.
        Item {
            id: buttons
            objectName: "initErrorButtons"
            x: (bar.width - width) / 2
            y: 16
            width: Math.min(page.maxWidth, bar.width - 48)
            height: 0

            function place() {
                const items = [clearButton, copyButton, exitButton]
                const lines = []
                let line = []
                let used = 0
                for (const item of items) {
                    const extra = line.length > 0 ? 8 + item.implicitWidth : item.implicitWidth
                    if (line.length > 0 && used + extra > width) {
                        lines.push(line)
                        line = []
                        used = 0
                    }
                    used += line.length > 0 ? 8 + item.implicitWidth : item.implicitWidth
                    line.push(item)
                }
                lines.push(line)
                let y = 0
                for (const row of lines) {
                    let x = width
                    let rowHeight = 0
                    for (let i = row.length - 1; i >= 0; --i) {
                        const item = row[i]
                        x -= item.implicitWidth
                        item.x = x
                        item.y = y
                        x -= 8
                        rowHeight = Math.max(rowHeight, item.implicitHeight)
                    }
                    y += rowHeight + 8
                }
                height = Math.max(0, y - 8)
            }
            onWidthChanged: place()
            Component.onCompleted: place()

            ElasticButton {
                id: clearButton
                objectName: "clearButtonPress"
                implicitWidth: clearControl.implicitWidth
                implicitHeight: clearControl.implicitHeight
                onImplicitWidthChanged: buttons.place()
                T.Button {
                    id: clearControl
                    objectName: "clearDataButton"
                    enabled: !page.busy
                    focusPolicy: Qt.StrongFocus
                    hoverEnabled: true
                    implicitWidth: implicitContentWidth + leftPadding + rightPadding
                    leftPadding: 24
                    rightPadding: 24
                    implicitHeight: 44
                    Accessible.name: ViewTexts.clearData
                    onClicked: page.confirmClear()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    background: Rectangle {
                        radius: height / 2
                        color: clearControl.hovered ? Qt.rgba(Theme.colors.error.r, Theme.colors.error.g,
                                                              Theme.colors.error.b, 0.08) : "transparent"
                        border.width: clearControl.visualFocus ? 2 : 0
                        border.color: Theme.colors.error
                    }
                    contentItem: Row {
                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            opacity: clearControl.enabled ? 1 : 0.38
                            GlyphIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                width: size
                                height: size
                                size: 18
                                glyph: Glyphs.broom
                                color: Theme.colors.error
                            }
                            AppText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: ViewTexts.clearData
                                textStyle: AppTextStyle.Body
                                emphasized: true
                                color: Theme.colors.error
                            }
                        }
                    }
                }
            }

            ElasticButton {
                id: copyButton
                objectName: "copyButtonPress"
                implicitWidth: copyControl.implicitWidth
                implicitHeight: copyControl.implicitHeight
                onImplicitWidthChanged: buttons.place()
                T.Button {
                    id: copyControl
                    objectName: "copyButton"
                    focusPolicy: Qt.StrongFocus
                    hoverEnabled: true
                    implicitWidth: implicitContentWidth + leftPadding + rightPadding
                    leftPadding: 24
                    rightPadding: 24
                    implicitHeight: 44
                    Accessible.name: ViewTexts.copy
                    onClicked: page.state.copyDetails()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    background: Rectangle {
                        radius: height / 2
                        color: "transparent"
                        border.width: copyControl.visualFocus ? 2 : 1
                        border.color: copyControl.visualFocus ? Theme.colors.primary : Theme.colors.outline
                    }
                    contentItem: Row {
                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            GlyphIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                width: size
                                height: size
                                size: 18
                                glyph: Glyphs.copy
                                color: Theme.colors.primary
                            }
                            AppText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: ViewTexts.copy
                                textStyle: AppTextStyle.Body
                                emphasized: true
                                color: Theme.colors.primary
                            }
                        }
                    }
                }
            }

            ElasticButton {
                id: exitButton
                objectName: "exitButtonPress"
                implicitWidth: exitControl.implicitWidth
                implicitHeight: exitControl.implicitHeight
                onImplicitWidthChanged: buttons.place()
                FilledButton {
                    id: exitControl
                    objectName: "exitButton"
                    label: ViewTexts.exit
                    pressAction: page.busy ? null : () => page.state.exit()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                }
            }
        }
    }

    Rectangle {
        id: snack
        objectName: "snackBar"
        property string text
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: bar.top
        anchors.bottomMargin: 16
        width: Math.min(page.width - 32, snackText.implicitWidth + 32)
        height: snackText.implicitHeight + 24
        radius: 12
        color: Theme.colors.inverseSurface
        visible: snackTimer.running

        function show(message) {
            text = message
            snackTimer.restart()
        }

        AppText {
            id: snackText
            objectName: "snackText"
            x: 16
            y: 12
            width: snack.width - 32
            text: snack.text
            textStyle: AppTextStyle.Subheadline
            color: Theme.colors.onInverseSurface
            wrapMode: Text.Wrap
        }
        Timer {
            id: snackTimer
            objectName: "snackTimer"
            interval: 4000
        }
    }

    property Component confirmDialog: Component {
        CommonDialog {
            id: dialog
            signal done(var result)
            title: ViewTexts.clearData
            destructive: true
            focus: true
            Keys.onEscapePressed: dialog.done(undefined)
            Component.onCompleted: forceActiveFocus()
            AppText {
                width: parent.width
                text: ViewTexts.clearDataAndExitTip
                textStyle: dialog.contentTextStyle
                color: dialog.contentColor
                wrapMode: Text.Wrap
            }
            actions: [
                TextButton {
                    objectName: "confirmCancel"
                    text: ViewTexts.cancel
                    onClicked: dialog.done(false)
                },
                TextButton {
                    objectName: "confirmConfirm"
                    text: ViewTexts.confirm
                    onClicked: dialog.done(true)
                }
            ]
        }
    }
}
