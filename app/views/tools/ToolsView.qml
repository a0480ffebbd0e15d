import QtQuick
import Tovrin.Ui
import Tovrin.Views

// The entry to the client's own settings: the language, the advanced
// configuration and the general settings, one section. The language row
// follows only the language setting; a stored language that is not offered
// shows its own text and marks no choice. The scroll position is kept under
// "tools" while the page lives, also when the body is built again.
CommonScaffold {
    id: toolsPage
    objectName: "toolsView"
    readonly property ToolsViewState toolsState: viewState
    readonly property string scrollKey: "tools"
    property var scrollPositions: ({})

    ToolsViewState {
        id: viewState
    }

    title: viewState.title

    body: Component {
        Flickable {
            id: body
            objectName: "toolsBody"
            readonly property real topPadding: BuildContextExtension.contentTopPadding
            contentWidth: width
            contentHeight: topPadding + column.height + 16 + (BottomInsetScope.value ?? 0)
            boundsBehavior: Flickable.StopAtBounds
            ScrollBehavior.bar: true
            Component.onCompleted: contentY = toolsPage.scrollPositions[toolsPage.scrollKey] ?? 0
            onContentYChanged: toolsPage.scrollPositions[toolsPage.scrollKey] = contentY

            Column {
                id: column
                x: 16
                y: body.topPadding
                width: body.width - 32

                Section {
                    objectName: "toolsSection"
                    width: parent.width
                    footer: GeneralTexts.advancedConfigDesc

                    ListItem {
                        objectName: "localeRow"
                        kind: ListItem.Options
                        title: GeneralTexts.language
                        leading: Item {
                            implicitWidth: 24
                            implicitHeight: 24
                            GlyphIcon {
                                anchors.centerIn: parent
                                width: size
                                height: size
                                glyph: Glyphs.language
                            }
                        }
                        options: toolsPage.toolsState.localeOptions
                        value: toolsPage.toolsState.locale
                        textBuilder: choice => toolsPage.toolsState.localeLabel(choice)
                        onChanged: choice => toolsPage.toolsState.chooseLocale(choice)
                    }
                    ListItem {
                        objectName: "generalRow"
                        kind: ListItem.Open
                        title: GeneralTexts.general
                        leading: Item {
                            implicitWidth: 24
                            implicitHeight: 24
                            GlyphIcon {
                                anchors.centerIn: parent
                                width: size
                                height: size
                                glyph: Glyphs.gear
                            }
                        }
                        page: Component {
                            GeneralView {}
                        }
                    }
                }
            }
        }
    }
}
