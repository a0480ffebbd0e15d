import QtQuick
import Tovrin.Ui
import Tovrin.Views

// A settings form: the title with the page's actions and the confirm
// check mark in the bar, then the issue banner and the form's sections in
// one scrolling list. In a form sheet the confirmation moves into a foot
// row with Cancel. The page holds nothing: the form's owner passes the
// current issue and the submit action each time it changes.
Item {
    id: page
    property string title
    // A function, or null: the confirm button is then disabled.
    property var submitAction: null
    // Empty: "Save".
    property string submitLabel
    // Extra bar actions: {glyph, tooltip, onPressed, isLoading, isSelected}.
    property var actions: []
    property string issueText
    default property alias content: sections.data
    readonly property string confirmLabel: submitLabel !== "" ? submitLabel : ViewTexts.save
    readonly property bool inFormSheet: SheetProvider.type === SheetType.FormSheet
    readonly property var confirmAction: ({
            glyph: Glyphs.check,
            tooltip: page.confirmLabel,
            onPressed: page.submitAction,
            isLoading: false,
            isSelected: false
        })
    readonly property Item body: list
    readonly property Item banner: errorBanner
    // Asked by the foot row's Cancel and by Escape: the sheet or page that
    // shows the form closes with no value.
    signal cancelRequested

    implicitWidth: 360
    implicitHeight: bar.height + list.contentHeight + (foot.visible ? foot.height : 0)

    function submit() {
        if (typeof submitAction === "function") {
            const action = submitAction
            action()
        }
    }

    function overlays() {
        return KitOverlays.of(page)
    }

    function cancel() {
        cancelRequested()
        overlays().close(page, undefined)
    }

    Keys.onEscapePressed: cancel()

    Item {
        id: bar
        objectName: "formBar"
        width: parent.width
        height: 56

        AppText {
            objectName: "formTitle"
            property bool ellipsisAllowed: true
            x: 16
            width: barActions.x - x - 8
            anchors.verticalCenter: parent.verticalCenter
            text: page.title
            textStyle: AppTextStyle.Title3
            emphasized: true
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        Row {
            id: barActions
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            Repeater {
                model: page.actions
                AppBarActionButton {
                    required property var modelData
                    entry: modelData
                }
            }
            AppBarActionButton {
                objectName: "formConfirm"
                visible: !page.inFormSheet
                entry: page.confirmAction
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
            }
        }
    }

    Flickable {
        id: list
        objectName: "formBody"
        y: bar.height
        width: parent.width
        height: parent.height - y - (foot.visible ? foot.height : 0)
        contentWidth: width
        contentHeight: column.height + 16
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            x: 16
            width: list.width - 32
            spacing: 16

            ErrorBanner {
                id: errorBanner
                objectName: "errorBanner"
                width: column.width
                text: page.issueText
            }

            Column {
                id: sections
                objectName: "formSections"
                width: column.width
                spacing: 16
            }
        }
    }

    Row {
        id: foot
        objectName: "formFoot"
        visible: page.inFormSheet
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.bottom: parent.bottom
        height: visible ? 64 : 0
        spacing: 8
        LayoutMirroring.enabled: page.LayoutMirroring.enabled

        TextButton {
            objectName: "formCancel"
            anchors.verticalCenter: parent.verticalCenter
            text: ViewTexts.cancel
            onClicked: page.cancel()
            Keys.onReturnPressed: clicked()
        }
        TextButton {
            objectName: "formSubmit"
            anchors.verticalCenter: parent.verticalCenter
            text: page.confirmLabel
            enabled: typeof page.submitAction === "function"
            onClicked: page.submit()
            Keys.onReturnPressed: clicked()
        }
    }
}
