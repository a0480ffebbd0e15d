import QtQuick
import Tovrin.ServiceScreens

// A card to pick one of several offers (a plan, a period): no padding and
// a 24 px corner radius.
TovrinCard {
    padding: 0
    radius: 24
}
