import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui

// The page frame's app bar: the leading button, the title or the in-bar
// search field, and the action row, with the loading bar along its bottom.
// Everything it shows comes from its CommonScaffold.
Item {
    id: appBar
    property var frame: null
    property bool compact: false
    // The view padding's left edge as the bar sees it (the window controls'
    // room on a page that fills the window).
    property real leftPadding: 0

    readonly property bool searching: frame !== null && frame.isSearching
    readonly property bool sorting: frame !== null && frame.isSorting
    readonly property real edgeInset: ScaffoldRules.edgeInset(compact)
    readonly property string leadingKind: frame !== null ? frame.leadingKind : "none"
    readonly property bool hasLeading: leadingKind !== "none"
    readonly property bool leadingHidden: sorting && !searching
    readonly property var leadingEntry: leadingKind === "searchBack" ? ({
                                                glyph: Glyphs.backArrow,
                                                tooltip: UiLocalizations.back,
                                                onPressed: () => appBar.frame.popLayer()
                                            })
                                      : leadingKind === "back" ? ({
                                                glyph: Glyphs.backArrow,
                                                tooltip: UiLocalizations.back,
                                                onPressed: () => appBar.frame.goBack()
                                            })
                                      : leadingKind === "close" ? appBar.frame.closeEntry : ({})
    readonly property int titleStyle: searching ? AppTextStyle.Body
                                    : frame !== null && frame.headlineTitle ? AppTextStyle.Headline
                                    : AppTextStyle.PageTitle

    function focusSearch(selectAll) {
        const field = searchLoader.item as T.TextField
        if (field === null)
            return
        field.forceActiveFocus()
        if (selectAll)
            field.selectAll()
    }

    implicitHeight: compact ? 48 : 72

    SurfaceScope {
        id: surface
        anchors.fill: parent
        level: appBar.searching ? SurfaceLevel.Card : appBar.SurfaceScope.level

        Rectangle {
            objectName: "scaffoldSearchingFill"
            anchors.fill: parent
            visible: appBar.searching && !appBar.compact
            color: surface.SurfaceScope.color
        }

        TonalButtonTheme {
            anchors.fill: parent
            size: TonalButtonSize.Bar
            glass: appBar.LiquidGlassScope.enabled

            Loader {
                active: appBar.searching || appBar.sorting
                sourceComponent: Component {
                    BackLayerScope {
                        onExit: appBar.frame.exitAppBarLayer()
                    }
                }
            }

            Item {
                id: leadingSlot
                objectName: "scaffoldLeadingSlot"
                x: appBar.leftPadding
                width: appBar.hasLeading ? ScaffoldRules.appBarLeadingWidth(appBar.compact) : 0
                height: parent.height

                ElasticPress {
                    id: leadingPress
                    objectName: "scaffoldLeadingPress"
                    anchors.centerIn: parent
                    visible: appBar.hasLeading && opacity > 0
                    pressEnabled: !appBar.leadingHidden
                    pullFromSurface: false
                    growth: 16
                    enabled: !appBar.leadingHidden
                    opacity: appBar.leadingHidden ? 0 : 1
                    Behavior on opacity {
                        NumberAnimation {
                            duration: Motion.duration(200)
                        }
                    }

                    // Made only while the page has a leading button.
                    Loader {
                        active: appBar.hasLeading
                        sourceComponent: Component {
                            AppBarActionButton {
                                objectName: "scaffoldLeading"
                                entry: appBar.leadingEntry
                                focusPolicy: appBar.leadingHidden ? Qt.NoFocus : Qt.TabFocus
                                Accessible.ignored: appBar.leadingHidden
                            }
                        }
                    }
                }
            }

            Item {
                id: titleSlot
                objectName: "scaffoldTitleSlot"
                readonly property real start: appBar.hasLeading ? leadingSlot.x + leadingSlot.width
                                                                : appBar.leftPadding + appBar.edgeInset
                readonly property real endPadding: !appBar.searching && !appBar.compact && appBar.hasLeading
                                                   ? appBar.edgeInset : 0
                x: start
                width: Math.max(0, actionRow.x - start - endPadding)
                height: parent.height

                Loader {
                    id: customTitleLoader
                    active: !appBar.searching && appBar.frame !== null && appBar.frame.customTitle !== null
                    anchors.verticalCenter: parent.verticalCenter
                    x: appBar.compact ? Math.max(0, Math.min((appBar.width - width) / 2 - titleSlot.x,
                                                             titleSlot.width - width)) : 0
                    sourceComponent: appBar.frame !== null ? appBar.frame.customTitle : null
                }

                AppText {
                    objectName: "scaffoldTitle"
                    visible: !appBar.searching && !customTitleLoader.active
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, titleSlot.width)
                    x: appBar.compact ? Math.max(0, Math.min((appBar.width - width) / 2 - titleSlot.x,
                                                             titleSlot.width - width)) : 0
                    text: appBar.frame !== null ? appBar.frame.title : ""
                    textStyle: appBar.titleStyle
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }

                Loader {
                    id: searchLoader
                    active: appBar.searching
                    anchors.fill: parent
                    sourceComponent: Component {
                        T.TextField {
                            id: field
                            objectName: "scaffoldSearchField"
                            text: appBar.frame.searchText
                            color: Theme.colors.onSurface
                            verticalAlignment: TextInput.AlignVCenter
                            placeholderText: UiLocalizations.search
                            placeholderTextColor: Theme.colors.onSurfaceVariant
                            font.pixelSize: Typography.pixelSize(AppTextStyle.Body, KitEnvironment.textScale)
                            font.weight: Typography.weight(AppTextStyle.Body)
                            inputMethodHints: Qt.ImhNoAutoUppercase
                            EnterKey.type: Qt.EnterKeySearch
                            selectByMouse: true
                            onTextEdited: {
                                const kept = appBar.frame.limitSearch(text)
                                if (kept !== text)
                                    text = kept
                                appBar.frame.search(text)
                            }
                            Component.onCompleted: forceActiveFocus()

                            // A bare template draws no placeholder.
                            AppText {
                                objectName: "scaffoldSearchHint"
                                property bool ellipsisAllowed: true
                                visible: field.text.length === 0 && field.preeditText.length === 0
                                x: field.leftPadding
                                width: field.width - field.leftPadding - field.rightPadding
                                anchors.verticalCenter: parent.verticalCenter
                                text: field.placeholderText
                                color: field.placeholderTextColor
                                maximumLineCount: 1
                                elide: Text.ElideRight
                            }

                            // The clear action empties the text from outside.
                            Connections {
                                target: appBar.frame
                                function onSearchTextChanged() {
                                    if (field.text !== appBar.frame.searchText)
                                        field.text = appBar.frame.searchText
                                }
                            }
                        }
                    }
                }
            }

            Row {
                id: actionRow
                objectName: "scaffoldActions"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                opacity: appBar.frame !== null ? 1 - appBar.frame.sheetCover : 1

                Repeater {
                    model: appBar.frame !== null ? appBar.frame.barSlots : []

                    ScaffoldActionSlot {
                        frame: appBar.frame
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    }
                }

                // The gap at the container edge (the row's spacing comes
                // before it as well, so it is the inset less the spacing).
                Item {
                    objectName: "scaffoldActionEdgeGap"
                    width: appBar.edgeInset - actionRow.spacing
                    height: 1
                }
            }
        }
    }

    Item {
        id: loadingBar
        objectName: "scaffoldLoadingBar"
        visible: appBar.frame !== null && appBar.frame.loading
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 2
        clip: true

        // The track and its sweep exist only while loading.
        Loader {
            anchors.fill: parent
            active: loadingBar.visible
            sourceComponent: Component {
                Item {
                    Rectangle {
                        anchors.fill: parent
                        color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.24)
                    }
                    Rectangle {
                        id: sweep
                        width: parent.width * 0.4
                        height: parent.height
                        color: Theme.colors.primary
                        NumberAnimation on x {
                            from: -sweep.width
                            to: appBar.width
                            duration: 1400
                            loops: Animation.Infinite
                        }
                    }
                }
            }
        }
    }
}
