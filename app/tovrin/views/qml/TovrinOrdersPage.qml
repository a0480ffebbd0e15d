import QtQuick
import Tovrin.State
import Tovrin.Service
import Tovrin.ServiceScreens

// The user's orders in the service's order; an unpaid one can be paid or
// cancelled from its card. Pulling down reloads them.
TovrinPage {
    id: ordersPage
    objectName: "ordersPage"

    readonly property TovrinListPageState pageState: TovrinListPageState {}
    readonly property ProviderValue orders: TovrinService.orders(ordersPage)

    title: TovrinTexts.myOrders
    refreshAction: function() {
        return ordersPage.pageState.reload("orders")
    }

    TovrinAsync {
        objectName: "ordersAsync"
        width: parent ? parent.width : 0
        value: ordersPage.orders.value
        retryAction: function() {
            TovrinService.invalidate("orders")
        }
        delegate: Column {
            id: list
            property var loaded
            readonly property var orders: list.loaded ? list.loaded : []
            spacing: 12

            TovrinEmpty {
                objectName: "ordersEmpty"
                visible: list.loaded !== undefined && list.orders.length === 0
                width: list.width
                text: TovrinTexts.noOrders
            }
            Repeater {
                model: list.orders

                OrderCard {
                    required property var modelData
                    width: parent ? parent.width : 0
                    order: modelData
                }
            }
        }
    }
}
