import QtQuick
import Tovrin.Ui

// The kit's alert dialog: a title (with an optional control at its end), a
// scrolling content area of a fixed width and the actions, side by side or
// stacked. `form` is the variant of input dialogs: 16 at the sides instead
// of 30, a centred body-style title, and the fields inside in the filled
// look. On glass the surface is transparent over the glass and the actions
// stand on the glass fill. A press swells the surface by 4 and pulls it at
// most 3 away, measured on the surface, not on the space around it.
ElasticPress {
    id: dialog
    property string title
    property bool form: false
    property bool destructive: false
    default property alias content: body.data
    property alias actions: actionList.data
    property alias titleTrailing: trailing.data

    readonly property real pad: form ? 16 : 30
    readonly property bool glass: LiquidGlassScope.enabled
    // A dialog may ask for a wider content area; the view still bounds it.
    property real contentWidth: 348 - 2 * pad
    // What the content's text takes: subheadline in on-surface-variant, at
    // full strength in dark mode and 0.85 in light mode.
    readonly property color contentColor: Qt.rgba(Theme.colors.onSurfaceVariant.r, Theme.colors.onSurfaceVariant.g,
                                                  Theme.colors.onSurfaceVariant.b, Theme.dark ? 1.0 : 0.85)
    readonly property int contentTextStyle: AppTextStyle.Subheadline
    readonly property Item surface: surfaceBox
    readonly property Item contentArea: flick

    pressEnabled: true
    pullFromSurface: true
    growth: 4
    pullLimit: 3
    surfaceRect: Qt.rect(surfaceBox.x, surfaceBox.y, surfaceBox.width, surfaceBox.height)
    implicitWidth: surfaceBox.implicitWidth
    implicitHeight: surfaceBox.implicitHeight

    // On glass, the pane lies exactly under the surface.
    AlertGlass {
        objectName: "dialogGlass"
        visible: dialog.glass
        x: surfaceBox.x
        y: surfaceBox.y
        width: surfaceBox.width
        height: surfaceBox.height
    }

    ShapeBox {
        id: surfaceBox
        objectName: "dialogSurface"
        width: dialog.width
        height: dialog.height
        topRadius: 34
        bottomRadius: 34
        color: dialog.glass ? "transparent" : Theme.dialogColor

        readonly property real actionsHeight: actionList.count > 0 ? actionList.implicitHeight + 16 : 0
        // Everything but the content: title, paddings and actions.
        readonly property real fixedHeight: flick.y + 20 + actionsHeight

        implicitWidth: Math.max(dialog.contentWidth + 2 * dialog.pad, titleBox.implicitWidth + 60,
                                actionList.implicitWidth + 32)
        implicitHeight: fixedHeight + body.implicitHeight

        Item {
            id: titleBox
            x: 30
            y: 21
            width: surfaceBox.width - 60
            implicitWidth: dialog.form ? centred.implicitWidth : plainTitle.implicitWidth + trailing.implicitWidth
            height: dialog.form ? centred.implicitHeight : Math.max(plainTitle.implicitHeight, trailing.implicitHeight)

            // The form's title stays centred on the whole width, whatever
            // the control at its end takes.
            CenteredTitle {
                id: centred
                visible: dialog.form
                width: parent.width

                AppText {
                    id: formTitle
                    objectName: dialog.form ? "dialogTitle" : ""
                    text: dialog.title
                    textStyle: AppTextStyle.Body
                    emphasized: true
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
                Item {
                    id: trailingSlot
                    implicitWidth: trailing.implicitWidth
                    implicitHeight: trailing.implicitHeight
                }
            }

            AppText {
                id: plainTitle
                objectName: dialog.form ? "" : "dialogTitle"
                visible: !dialog.form
                width: parent.width - trailing.implicitWidth
                text: dialog.title
                textStyle: AppTextStyle.Headline
                emphasized: true
                wrapMode: Text.Wrap
            }

            Item {
                id: trailing
                parent: dialog.form ? trailingSlot : titleBox
                x: dialog.form ? 0 : titleBox.width - width
                width: implicitWidth
                height: implicitHeight
                implicitWidth: childrenRect.width
                implicitHeight: childrenRect.height
            }
        }

        Flickable {
            id: flick
            objectName: "dialogContent"
            ScrollBehavior.bar: true
            x: dialog.pad
            y: titleBox.y + titleBox.height + (dialog.form ? 16 : 6)
            width: Math.min(dialog.contentWidth, surfaceBox.width - 2 * dialog.pad)
            height: Math.max(0, surfaceBox.height - surfaceBox.fixedHeight)
            contentWidth: width
            contentHeight: body.implicitHeight
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            FilledInputTheme {
                id: formTheme
                objectName: "dialogFormTheme"
                width: flick.width
                height: body.implicitHeight
                borderRadius: 24
                horizontalPadding: 10
                verticalPadding: 12
                Binding on fillColor {
                    when: dialog.form && dialog.glass
                    value: Theme.glassFill
                }
            }

            // The content moves under the filled-input theme only in a form,
            // so the fields of other dialogs keep their own look.
            Item {
                id: body
                parent: dialog.form ? formTheme : flick.contentItem
                width: flick.width
                implicitHeight: childrenRect.height
                height: implicitHeight
            }
        }

        AlertActions {
            id: actionList
            objectName: "dialogActions"
            x: 16
            y: flick.y + flick.height + 20
            width: surfaceBox.width - 32
            height: implicitHeight
            destructive: dialog.destructive
            // On glass the actions stand on the glass fill, else on the
            // raised surface (no fill of their own).
            Binding on fill {
                when: dialog.glass
                value: Theme.glassFill
            }
        }
    }
}
