import QtQuick
import Tovrin.Ui
import Tovrin.Views

// The quick actions sheet: seven ready-made rule groups to tick. The check
// mark shows only while something is ticked; it closes the sheet and then
// hands the ticked groups' rules, in the groups' order, to the on-confirm callback.
CommonScaffold {
    id: sheet
    objectName: "rulePresetSheet"
    // The on-confirm callback: called once, after the sheet has closed,
    // with the list of Rule values.
    property var confirmHandler: null
    readonly property RulePresetSheetState sheetState: presetState

    RulePresetSheetState {
        id: presetState
    }

    title: RuleKit.quickActions
    confirmation: presetState.hasChosen ? ({
            glyph: Glyphs.check,
            tooltip: RuleKit.confirm,
            onPressed: () => sheet.confirm(),
            isLoading: false,
            isSelected: false
        }) : null

    function confirm() {
        const rules = presetState.confirmedRules()
        const done = sheet.confirmHandler
        BaseNavigator.pop(sheet)
        if (typeof done === "function")
            done(rules)
    }

    // The preset's lines, one each, monospaced in the tertiary colour.
    component PresetSubtitle: Column {
        id: subtitle
        property var lines: []
        Repeater {
            model: subtitle.lines
            AppText {
                required property string modelData
                // A preview of the rule, one line each: the whole rule is
                // in the list once the preset is added.
                property bool ellipsisAllowed: true
                width: subtitle.width
                text: modelData
                textStyle: AppTextStyle.Footnote
                font.family: "JetBrainsMono"
                color: Theme.colors.tertiary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }

    body: Component {
        Flickable {
            objectName: "presetList"
            ScrollBehavior.bar: true
            contentWidth: width
            contentHeight: presetColumn.y + presetColumn.height + 16 + BottomInsetScope.value
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Section {
                id: presetColumn
                objectName: "presetSection"
                x: 16
                y: BuildContextExtension.contentTopPadding
                width: parent.width - 32

                Repeater {
                    model: presetState.presets
                    DecorationListItem {
                        id: presetRow
                        required property var modelData
                        objectName: "preset" + modelData.index
                        width: presetColumn.width
                        isSelected: modelData.chosen
                        leading: GlyphIcon {
                            glyph: presetRow.modelData.glyph
                            color: Theme.colors.primary
                        }
                        title: presetRow.modelData.label
                        subtitle: PresetSubtitle {
                            lines: presetRow.modelData.lines
                        }
                        trailing: GlyphIcon {
                            glyph: Glyphs.check
                            color: Theme.colors.primary
                            opacity: presetRow.modelData.chosen ? 1 : 0
                        }
                        tapAction: () => presetState.toggle(presetRow.modelData.index)
                    }
                }
            }
        }
    }
}
