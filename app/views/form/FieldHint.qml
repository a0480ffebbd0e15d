import QtQuick
import Tovrin.Ui

// The hint of an empty field of the form kit, which the template fields do
// not draw: body style in on-surface-variant, one line cut with an ellipsis
// unless it may wrap.
AppText {
    property bool ellipsisAllowed: true
    property bool wraps: false

    textStyle: AppTextStyle.Body
    color: Theme.colors.onSurfaceVariant
    wrapMode: wraps ? Text.Wrap : Text.NoWrap
    maximumLineCount: wraps ? 2 : 1
    elide: Text.ElideRight
}
