#pragma once

// The window the settings screens open their sheets and dialogs in: a
// navigator over a view scope, as on every screen, whose first page is the
// item they open from.

#include <QByteArray>

namespace tovrin::test {

/// A scene whose root (`root`, with the kit's and the views' modules and
/// `imports` besides) holds `members` (properties, functions, components)
/// and `root.opener`: the navigator's first page, once it stands.
inline QByteArray openerScene(const QByteArray &members, const QByteArray &imports = {})
{
    return QByteArray("import QtQuick\nimport Tovrin.Ui\nimport Tovrin.Views\n") + imports + R"(
Item {
    id: root
    property Item opener: null
)" + members
        + R"(
    ViewScope {
        anchors.fill: parent
        size: Qt.size(root.width, root.height)
        Navigator {
            anchors.fill: parent
            initialPage: Component { Item { Component.onCompleted: root.opener = this } }
        }
    }
}
)";
}

} // namespace tovrin::test
