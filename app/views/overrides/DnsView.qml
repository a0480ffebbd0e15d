import QtQuick
import Tovrin.Ui
import Tovrin.Views

// The DNS override page: which DNS settings of the app-wide patch replace
// those of every URL and file profile, and their values.
OverrideView {
    objectName: "dnsView"
    overrideSet: OverrideEditorState.DnsSet
    illustration: NullStatusIllustration.Dns
}
