import QtQuick
import Tovrin.Ui
import Tovrin.Views

// The entry to the client's own settings: the language, the advanced
// configuration and the general settings, one section. The language row
// follows only the language setting; a stored language that is not offered
// shows its own text and marks no choice. The scroll position is kept under
// "tools" in the route's storage, so a body built again (another layout)
// opens where the last one was.
CommonScaffold {
    id: toolsPage
    objectName: "toolsView"
    readonly property ToolsViewState toolsState: viewState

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
            PageStorage.key: "tools"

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
                        leading: GlyphIcon {
                            objectName: "rowGlyph"
                            width: size
                            height: size
                            glyph: Glyphs.language
                        }
                        options: toolsPage.toolsState.localeOptions
                        value: toolsPage.toolsState.locale
                        textBuilder: choice => toolsPage.toolsState.localeLabel(choice)
                        onChanged: choice => toolsPage.toolsState.chooseLocale(choice)
                    }
                    AdvancedConfigItem {
                        objectName: "advancedConfigRow"
                    }
                    ListItem {
                        objectName: "generalRow"
                        kind: ListItem.Open
                        title: GeneralTexts.general
                        leading: GlyphIcon {
                            objectName: "rowGlyph"
                            width: size
                            height: size
                            glyph: Glyphs.gear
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
