#pragma once

// Scenes of a navigator over a phone's view, as the offscreen and the GPU
// suites both draw them.

#include <QByteArray>

namespace tovrin::test {

struct NavigatorSceneOptions {
    /// The view stands on glass, under a glass host as the root.
    bool glass = false;
    /// A root navigator is the one dialogs and sheets open over.
    bool rootNavigator = true;
};

/// A phone's view whose navigator (`nav`) shows `page` (one item) first;
/// the scene's root (`root`) holds `members` of its own (properties,
/// components, functions) beside the view.
inline QByteArray phoneNavigatorScene(
    const QByteArray &page, const QByteArray &members = {}, NavigatorSceneOptions options = {})
{
    const QByteArray view = QByteArray(R"(
    ViewScope {
        anchors.fill: parent
        size: Qt.size(root.width, root.height)
        isMobile: true
        Navigator {
            objectName: "nav"
            isRoot: )")
        + (options.rootNavigator ? "true" : "false") + R"(
            anchors.fill: parent
            initialPage: Component {
)" + page
        + R"(
            }
        }
    }
)";
    const QByteArray imports = "import QtQuick\nimport Tovrin.Ui\n";
    if (!options.glass) {
        return imports + "Item {\n    id: root\n" + view + members + "}\n";
    }
    return imports + "LiquidGlassHost {\n    id: root\n    LiquidGlassScope {\n        anchors.fill: parent\n"
        + "        mode: 1\n" + view + "    }\n" + members + "}\n";
}

/// Coloured bands under rows of text: a busy page, for the glass over it
/// to have something to bend and blur.
inline constexpr char bandedRowsPage[] = R"(
Rectangle {
    color: Theme.colors.surface
    Column {
        width: parent.width
        Repeater {
            model: 12
            Rectangle {
                required property int index
                width: parent.width
                height: 50
                color: Qt.hsla(index / 12, 0.6, Theme.dark ? 0.3 : 0.7, 1)
                AppText { x: 24; anchors.verticalCenter: parent.verticalCenter; text: UiLocalizations.search + " " + index }
            }
        }
    }
}
)";

} // namespace tovrin::test
