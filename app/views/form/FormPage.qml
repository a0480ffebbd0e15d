import QtQuick
import Tovrin.Ui
import Tovrin.Views

// A settings form on the page frame: the title with the page's actions and
// the confirm check mark in the bar (in a form sheet, the frame's foot row
// of Cancel and the confirmation), then the issue banner and the form's
// sections in one scrolling list that is as tall as what it holds. The page
// holds nothing: the form's owner passes the current issue and the submit
// action each time it changes.
CommonScaffold {
    id: page
    // A function, or null: the confirm button is then disabled.
    property var submitAction: null
    // Empty: "Save".
    property string submitLabel
    property string issueText
    default property alias content: sections.data
    readonly property string confirmLabel: submitLabel !== "" ? submitLabel : ViewTexts.save
    readonly property bool inFormSheet: SheetProvider.type === SheetType.FormSheet
    readonly property var confirmAction: ({
            glyph: Glyphs.check,
            tooltip: page.confirmLabel,
            onPressed: typeof page.submitAction === "function" ? page.submitAction : null,
            isLoading: false,
            isSelected: false
        })
    // Set once the body is built.
    property Item banner: null
    property Item bodyList: null

    confirmation: confirmAction

    function submit() {
        if (typeof submitAction === "function") {
            const action = submitAction
            action()
        }
    }

    function overlays() {
        return KitOverlays.of(page)
    }

    // The sheet or page that shows the form closes with no value.
    function cancel() {
        overlays().close(page, undefined)
    }

    Keys.onEscapePressed: cancel()

    // The form's sections wait here until the body that shows them exists;
    // the body lends them its column.
    Item {
        visible: false

        Column {
            id: sections
            objectName: "formSections"
            width: parent ? parent.width : 0
            spacing: 16
        }
    }

    body: Component {
        // The frame's form sheet takes the height its body asks for: the
        // list's content, so a short form makes a short sheet.
        Item {
            implicitHeight: formList.contentHeight

            Flickable {
                id: formList
                objectName: "formBody"
                readonly property real topPadding: BuildContextExtension.contentTopPadding
                anchors.fill: parent
                contentWidth: width
                contentHeight: topPadding + column.height + 16 + (BottomInsetScope.value ?? 0)
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                ScrollBehavior.bar: true

                Column {
                    id: column
                    objectName: "formColumn"
                    x: 16
                    y: formList.topPadding
                    width: formList.width - 32
                    spacing: 16

                    ErrorBanner {
                        id: errorBanner
                        objectName: "errorBanner"
                        width: column.width
                        text: page.issueText
                    }
                }

                Component.onCompleted: {
                    sections.parent = column
                    page.banner = errorBanner
                    page.bodyList = formList
                }
            }
        }
    }
}
