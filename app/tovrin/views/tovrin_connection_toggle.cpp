/*
 * Turns a tap on the connect button into one outcome: a switch of the proxy, a sign-in request, a
 * subscription sync or a request for a plan. The cases are tried in that order and each one
 * returns, so a later one runs only when the earlier ones do not apply. A switch also sets the
 * connecting flag, which the running flag's listener or the fallback timer clears, whichever comes
 * first.
 */
#include "tovrin/views/tovrin_connection_toggle.h"

#include "database/profile_list.h"
#include "providers/actions/common_action.h"
#include "providers/setup.h"
#include "tovrin/state/tovrin_state.h"
#include "tovrin/tovrin_config.h"
#include "tovrin/views/texts/tovrin_texts.h"
#include "tovrin/views/tovrin_kit.h"

namespace tovrin {

namespace {

// The sync's failures are dropped: the user was told to try again later.
QCoro::Task<> syncQuietly(std::shared_ptr<TovrinSubscribeNotifier> notifier)
{
    // The notifier is a parameter, so the coroutine's frame keeps it alive while the sync is
    // suspended.
    try {
        auto sync = notifier->syncSubscription();
        co_await sync;
    } catch (...) {
    }
}

} // namespace

TovrinConnectionToggle::TovrinConnectionToggle(
    ProviderContainer &container, QObject *page, std::shared_ptr<OneShotTimers> timers, QObject *parent)
    : QObject(parent)
    , container_(container)
    , page_(page)
    , timers_(std::move(timers))
{
}

TovrinConnectionToggle::~TovrinConnectionToggle() = default;

void TovrinConnectionToggle::toggleConnection(
    const std::function<void()> &onNeedLogin, const std::function<void()> &onNeedPlan)
{
    if (!container_.read(profilesProvider).isEmpty()) {
        // Set before the switch starts: a running flag that changes during toggleRunning() then
        // finds the flag and the timer in place and clears both.
        setConnecting(true);
        cancelTimer();
        connectTimer_ = timers_->start(connectTimeout, [self = QPointer<TovrinConnectionToggle>(this)] {
            if (self == nullptr) {
                return;
            }
            // Dropped before the page is checked, so connectTimerPending() turns false even when
            // the page is gone.
            self->connectTimer_.reset();
            if (TovrinKit::mounted(self->page_)) {
                self->setConnecting(false);
            }
        });
        container_.notifier(commonActionProvider).toggleRunning();
        return;
    }
    const TovrinConfig *config = container_.read(tovrinClientProvider).config;
    if (config == nullptr || !config->isLoggedIn()) {
        if (onNeedLogin) {
            onNeedLogin();
        }
        return;
    }
    const AsyncValue<std::optional<SubscribeInfo>> subscription = container_.read(tovrinSubscribeProvider);
    const std::optional<std::optional<SubscribeInfo>> &held = subscription.value();
    // Not loaded, loaded without a subscription and a subscription without a plan id all end as
    // nullopt. Like a plan id of 0, they lead to onNeedPlan.
    const std::optional<std::int64_t> planId = held && *held ? (*held)->planId : std::nullopt;
    if (planId && *planId > 0) {
        TovrinKit::showError(page_, TovrinTexts::syncingSubscription());
        (void)syncQuietly(container_.notifier(tovrinSubscribeProvider).shared_from_this());
        return;
    }
    if (onNeedPlan) {
        onNeedPlan();
    }
}

void TovrinConnectionToggle::listenConnection()
{
    listener_ = container_.listen(isStartProvider, [this](const std::optional<bool> &, bool) {
        // The new value is ignored: a start and a stop both end the wait.
        cancelTimer();
        if (connecting_) {
            setConnecting(false);
        }
    });
}

void TovrinConnectionToggle::stopListening()
{
    listener_ = {};
}

void TovrinConnectionToggle::dispose()
{
    cancelTimer();
    listener_ = {};
}

void TovrinConnectionToggle::setConnecting(bool value)
{
    if (connecting_ != value) {
        connecting_ = value;
        Q_EMIT connectingChanged();
    }
}

void TovrinConnectionToggle::cancelTimer()
{
    connectTimer_.reset();
}

} // namespace tovrin
