import QtQuick
import Tovrin.ServiceScreens

// Stands in for the settings' entry page until it exists: its title and
// nothing else, so the account page's "Advanced settings" has a page to
// open.
TovrinPage {
    objectName: "toolsView"
    title: TovrinTexts.advancedSettings
}
