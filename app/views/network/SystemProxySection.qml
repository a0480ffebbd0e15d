import QtQuick
import Tovrin.Ui
import Tovrin.Views

// The system proxy and the domains that bypass it.
Section {
    id: section
    objectName: "systemProxySection"
    property NetworkViewState network: null

    title: NetworkTexts.system
    footer: NetworkTexts.bypassDomainDesc

    SystemProxyItem {
        network: section.network
    }
    BypassDomainItem {
        network: section.network
    }
}
