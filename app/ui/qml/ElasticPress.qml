import QtQuick

// Spring-driven press feedback around a button or card. For now it passes
// its child through unchanged; the properties are those the spring will use.
Item {
    id: press
    // Whether presses give feedback (the Part's enabled flag; `enabled`
    // itself would disable the child).
    property bool pressEnabled: true
    property bool confined: false
    property real swell: 16
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
    }
}
