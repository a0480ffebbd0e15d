pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui
import Tovrin.ServiceScreens

// The route dialog: one row per route of the remote configuration, the
// active one checked. A tap stores the route and closes the dialog; "Auto
// select" closes it with "auto", and the caller chooses again.
CommonDialog {
    id: dialog
    objectName: "apiSelector"
    signal done(var result)
    readonly property TovrinApiSelectorState selectorState: TovrinApiSelectorState {
        onChosen: dialog.done(null)
    }

    title: TovrinTexts.chooseRoute
    contentWidth: 340

    AppText {
        objectName: "noRoutesHint"
        visible: dialog.selectorState.routes.length === 0
        width: parent.width
        text: TovrinTexts.noRoutes
        textStyle: dialog.contentTextStyle
        color: dialog.contentColor
        wrapMode: Text.Wrap
    }

    Column {
        objectName: "routeRows"
        visible: dialog.selectorState.routes.length > 0
        width: parent.width

        Repeater {
            model: dialog.selectorState.routes

            T.AbstractButton {
                id: row
                required property var modelData
                required property int index
                objectName: "routeRow"
                width: parent ? parent.width : 0
                implicitHeight: Math.max(52, names.implicitHeight + 16)
                Accessible.name: routeTitle.text
                onClicked: dialog.selectorState.select(row.index)

                background: Rectangle {
                    radius: 12
                    color: row.down ? Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g,
                                              Theme.colors.primary.b, 0.10) : "transparent"
                }

                Column {
                    id: names
                    x: 8
                    width: row.width - x - check.width - 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2

                    AppText {
                        id: routeTitle
                        objectName: "routeTitle"
                        width: parent.width
                        text: TovrinTexts.routePrefix + row.modelData.number
                        emphasized: true
                    }
                    AppText {
                        objectName: "routeHost"
                        property bool ellipsisAllowed: true
                        width: parent.width
                        text: row.modelData.host
                        textStyle: AppTextStyle.Footnote
                        color: Theme.colors.onSurfaceVariant
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                }
                GlyphIcon {
                    id: check
                    objectName: "routeCheck"
                    visible: row.modelData.active
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: size
                    height: size
                    glyph: TovrinGlyphs.check
                    size: 20
                    color: Theme.colors.primary
                }
            }
        }
    }

    actions: [
        TextButton {
            objectName: "autoSelect"
            text: TovrinTexts.autoSelect
            onClicked: dialog.done("auto")
        },
        TextButton {
            objectName: "closeRoutes"
            text: TovrinTexts.close
            onClicked: dialog.done(null)
        }
    ]
}
