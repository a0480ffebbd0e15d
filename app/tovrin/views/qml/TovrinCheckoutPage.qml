import QtQuick
import Tovrin.ServiceScreens

// The checkout of one plan.
TovrinPage {
    id: checkout
    objectName: "checkoutPage"
    required property var plan

    title: checkout.plan.name
}
