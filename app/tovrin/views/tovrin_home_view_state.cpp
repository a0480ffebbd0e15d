/*
 * Feeds the power-button home. An auto-disposed provider joins the configured mode with the
 * subscription value; once the container is known, the state listens to that provider, keeps the
 * latest result in viewFacts_ and signals QML. The caption and chip texts are computed when read,
 * so this code only announces that they may have changed. Taps go the other way, through the
 * container's notifiers, and do nothing before attachment.
 */
#include "tovrin/views/tovrin_home_view_state.h"

#include "base/time_text.h"
#include "l10n/locale_notifier.h"
#include "providers/actions/setup_action.h"
#include "providers/app.h"
#include "providers/config.h"
#include "tovrin/state/tovrin_qml_records.h"
#include "tovrin/state/tovrin_state.h"
#include "tovrin/views/texts/tovrin_texts.h"

#include <utility>

namespace tovrin {

const Provider<TovrinHomeViewFacts> tovrinHomeViewFactsProvider(
    QStringLiteral("tovrinHomeViewFactsProvider"),
    [](Ref &ref) {
        TovrinHomeViewFacts facts;
        facts.mode
            = ref.watch(patchClashConfigProvider.select([](const PatchClashConfig &patch) { return patch.mode; }));
        const AsyncValue<std::optional<SubscribeInfo>> subscription = ref.watch(tovrinSubscribeProvider);
        // Two layers can be empty: the async value may hold nothing, and what it holds may itself
        // be no subscription. Either way the field stays unset.
        if (subscription.value()) {
            facts.subscription = *subscription.value();
        }
        return facts;
    },
    ProviderLifetime::autoDispose);

QString powerCaption(bool connecting, bool running)
{
    // Here `running` tells the state being left, so connecting with running true reads as
    // disconnecting.
    if (connecting) {
        return running ? TovrinTexts::disconnectingCaption() : TovrinTexts::connectingCaption();
    }
    return running ? TovrinTexts::disconnectAction() : TovrinTexts::connectAction();
}

QString statusChipText(bool connecting, bool running, std::optional<std::int64_t> runTime)
{
    if (connecting) {
        return TovrinTexts::connectingCaption();
    }
    if (running) {
        return TovrinTexts::connectedChipPrefix() + getTimeText(runTime);
    }
    return TovrinTexts::notConnected();
}

TovrinHomeViewState::TovrinHomeViewState(QObject *parent)
    : TovrinHomeState(parent)
{
    connect(this, &TovrinHomeState::factsChanged, this, &TovrinHomeViewState::textsChanged);
    connect(this, &TovrinHomeState::connectingChanged, this, &TovrinHomeViewState::textsChanged);
    // The texts follow a change of language at once.
    connect(&LocaleNotifier::instance(), &LocaleNotifier::localeLoaded, this, &TovrinHomeViewState::textsChanged);
}

TovrinHomeViewState::~TovrinHomeViewState()
{
    // The listener writes viewFacts_, which is declared after the watch and so destroyed before
    // it; closing here ends the callbacks while both still exist.
    viewFactsWatch_.close();
}

void TovrinHomeViewState::started()
{
    ListenOptions options;
    // Without this, viewFacts_ would keep its defaults (rule mode, no subscription) until the
    // first change.
    options.fireImmediately = true;
    viewFactsWatch_ = container()->listen(
        tovrinHomeViewFactsProvider,
        [this](const TovrinHomeViewFacts &facts) {
            viewFacts_ = facts;
            Q_EMIT viewFactsChanged();
        },
        std::move(options));
}

QVariant TovrinHomeViewState::subscription() const
{
    return viewFacts_.subscription ? QVariant::fromValue(QmlSubscribeInfo(*viewFacts_.subscription)) : QVariant();
}

void TovrinHomeViewState::goTo(PageLabel label)
{
    if (container() != nullptr) {
        container()->notifier(currentPageLabelProvider).set(label);
    }
}

// Compares with what the switch shows, not with the mode itself: in any mode but global, false
// returns without a change and true switches to global.
void TovrinHomeViewState::changeMode(bool global)
{
    const Mode mode = global ? Mode::global : Mode::rule;
    // Only the segment not shown taps.
    if (container() == nullptr || globalMode() == global) {
        return;
    }
    container()->notifier(setupActionProvider).changeMode(mode);
}

} // namespace tovrin
