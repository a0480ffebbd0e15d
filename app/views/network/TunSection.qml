import QtQuick
import Tovrin.Ui
import Tovrin.Views

// The TUN section: the private-address bypass, one row per TUN override
// key in force, and the add row while an offered key is left. Its footer
// explains the bypass, what an override does, and the keys shown. Rows grow
// in and collapse out as keys are added and removed.
AnimatedSection {
    id: section
    objectName: "tunSection"
    readonly property TunSectionState tunState: sectionState

    title: NetworkTexts.tun
    footer: sectionState.footer
    keyRole: "key"
    model: sectionState.entries
    delegate: Component {
        TunSectionEntry {
            width: section.width
            sectionState: section.tunState
            addAction: () => section.showAddSheet()
        }
    }

    TunSectionState {
        id: sectionState
    }

    // The add sheet over the keys not selected when it opens.
    function showAddSheet() {
        Sheets.showSheet(section, addSheet)
    }

    property Component addSheet: Component {
        SelectionSheet {
            title: NetworkTexts.addOverrideEntry
            sections: sectionState.editor !== null ? sectionState.editor.addSheetSections() : []
            selectAction: value => {
                if (sectionState !== null && sectionState.editor !== null)
                    sectionState.editor.add(value)
            }
        }
    }
}
