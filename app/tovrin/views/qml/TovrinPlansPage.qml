import QtQuick
import Tovrin.Ui
import Tovrin.State
import Tovrin.Service
import Tovrin.ServiceScreens

// The store: the plans for sale, one of them selected (the first until the
// user taps another), and "Next" to its checkout. Signed out, the welcome
// stands in the page's place and no plan is asked for.
TovrinPage {
    id: page
    objectName: "plansPage"

    readonly property ProviderValue auth: TovrinService.auth(page)
    readonly property bool signedOut: page.auth.value.status === AsyncValue.Data && page.auth.value.value === undefined
    readonly property TovrinPlansPageState pageState: TovrinPlansPageState {
        watching: !page.signedOut
    }
    readonly property TovrinListPageState reloader: TovrinListPageState {}
    // Each card's plan, summary (in the language loaded now), tap, and the
    // state that says whether it is selected (so a new selection keeps the
    // cards).
    readonly property var cards: {
        void TovrinTexts.gbData
        return page.pageState.shownPlans.map(plan => ({
                    "plan": plan,
                    "state": page.pageState,
                    "summary": page.pageState.summaryOf(plan),
                    "pick": () => page.pick(plan.id)
                }))
    }

    function pick(id) {
        page.pageState.selectedPlanId = id
    }

    function next() {
        BaseNavigator.push(page, checkoutPage, {"plan": page.pageState.selectedPlan})
    }

    title: TovrinTexts.chooseAPlan
    refreshAction: function() {
        return page.reloader.reload("plans")
    }
    bottomView: Component {
        TovrinPrimaryButton {
            objectName: "plansNext"
            text: TovrinTexts.next
            pressAction: page.pageState.selectedPlan !== undefined ? page.next : null
        }
    }

    Component {
        id: checkoutPage
        TovrinCheckoutPage {}
    }

    AppText {
        objectName: "plansSubtitle"
        width: parent ? parent.width : 0
        wrapMode: Text.Wrap
        text: TovrinTexts.pickPlanSubtitle
        textStyle: AppTextStyle.Subheadline
        color: Theme.colors.onSurfaceVariant
    }

    TovrinAsync {
        objectName: "plansAsync"
        width: parent ? parent.width : 0
        value: page.pageState.plansValue !== null ? page.pageState.plansValue.value : undefined
        retryAction: function() {
            TovrinService.invalidate("plans")
        }
        delegate: Item {
            id: list
            property var loaded
            readonly property var cards: page.cards
            implicitHeight: list.cards.length === 0 ? empty.implicitHeight : column.implicitHeight

            TovrinEmpty {
                id: empty
                objectName: "plansEmpty"
                visible: list.cards.length === 0
                width: list.width
                text: TovrinTexts.noPlans
            }
            Column {
                id: column
                width: Math.min(520, list.width)
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12

                Repeater {
                    model: list.cards

                    PlanCard {
                        id: card
                        required property var modelData
                        width: parent ? parent.width : 0
                        plan: card.modelData.plan
                        selected: card.modelData.state.selectedPlan !== undefined
                                  && card.modelData.state.selectedPlan.id === card.modelData.plan.id
                        summary: card.modelData.summary
                        pickAction: card.modelData.pick
                    }
                }
            }
        }
    }

    // Over the whole page, bar included.
    Loader {
        objectName: "plansWelcome"
        parent: page
        anchors.fill: parent
        z: 10
        active: page.signedOut
        sourceComponent: TovrinWelcome {}
    }
}
