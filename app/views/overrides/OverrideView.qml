import QtQuick
import Tovrin.Ui
import Tovrin.Views

// An override page: the selected keys the set offers, grouped under their
// titles with the explanations of their keys below each group, and the
// set's explanation below them all; the empty state while no offered key is
// selected. The bar's add action shows while the page is not empty and is
// enabled while a key is left to add; it opens the add sheet.
FocusScope {
    id: page
    objectName: "overrideView"
    property alias overrideSet: editorState.overrideSet
    property int illustration: NullStatusIllustration.Data
    readonly property OverrideEditorState editor: editorState
    readonly property Item list: list

    implicitWidth: 480
    implicitHeight: 640
    focus: true

    OverrideEditorState {
        id: editorState
    }

    readonly property var addAction: ({
            glyph: Glyphs.addCircle,
            tooltip: editorState.addLabel,
            onPressed: editorState.canAdd ? (() => page.showAddSheet()) : null,
            isLoading: false,
            isSelected: false
        })

    // The add sheet over the keys not selected when it opens. A pick made
    // after this page has gone is dropped.
    function showAddSheet() {
        Sheets.showSheet(page, addSheet)
    }

    Component {
        id: addSheet
        SelectionSheet {
            title: editorState.addLabel
            sections: editorState.addSheetSections()
            selectAction: value => {
                if (page !== null && editorState !== null)
                    editorState.add(value)
            }
        }
    }

    Keys.onEscapePressed: BaseNavigator.pop(page)

    Item {
        id: bar
        objectName: "overrideBar"
        width: parent.width
        height: 56

        AppText {
            objectName: "overrideTitle"
            x: 16
            width: barActions.x - x - 8
            anchors.verticalCenter: parent.verticalCenter
            text: editorState.title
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

            AppBarActionButton {
                objectName: "overrideAdd"
                visible: !editorState.isEmpty
                entry: page.addAction
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
            }
        }
    }

    NullStatus {
        objectName: "overrideEmpty"
        y: bar.height
        width: parent.width
        height: parent.height - y
        visible: editorState.isEmpty
        illustration: page.illustration
        title: editorState.emptyTitle
        description: editorState.description
        action: TonalButton {
            objectName: "overrideEmptyAdd"
            size: TonalButtonSize.Bar
            glyph: Glyphs.addCircle
            label: editorState.addLabel
            pressAction: () => page.showAddSheet()
        }
    }

    Flickable {
        id: list
        objectName: "overrideList"
        ScrollBehavior.bar: true
        y: bar.height
        width: parent.width
        height: parent.height - y
        visible: !editorState.isEmpty
        contentWidth: width
        contentHeight: column.height + 16
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            x: 16
            width: list.width - 32

            AnimatedEntries {
                id: groups
                objectName: "overrideGroups"
                width: column.width
                keyRole: "key"
                model: editorState.sections
                delegate: Component {
                    AnimatedSection {
                        id: group
                        required property var modelData
                        objectName: "overrideGroup_" + modelData.key
                        width: groups.width
                        title: modelData.title
                        footer: modelData.footer
                        keyRole: "key"
                        model: modelData.entries
                        delegate: Component {
                            OverrideEntry {
                                width: group.width
                                editor: editorState
                            }
                        }
                    }
                }
            }

            Item {
                width: column.width
                height: ListKit.mAp(16, KitEnvironment.textScale)
            }

            ListFooter {
                objectName: "overrideDescription"
                width: column.width
                footer: editorState.description
            }
        }
    }
}
