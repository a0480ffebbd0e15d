/*
 * Gathers what the home page shows into one TovrinHomeFacts value and carries taps back to the
 * connection toggle. The facts provider combines sign-in, node, notice and running state; attach()
 * listens to it, and setFacts() stores the new value, starts or stops the toggle's listener and
 * signals the page. Until attach() has run there is no toggle, so a tap does nothing.
 */
#include "tovrin/views/tovrin_home_state.h"

#include "base/time_text.h"
#include "common/dialogs/dialog.h"
#include "providers/app.h"
#include "providers/setup.h"
#include "providers/state/proxies.h"
#include "tovrin/state/tovrin_state.h"
#include "tovrin/views/nodes/tovrin_nodes.h"
#include "tovrin/views/tovrin_connection_toggle.h"
#include "tovrin/views/tovrin_kit.h"
#include "tovrin/views/tovrin_orders_state.h"

#include <QVariant>

#include <utility>

namespace tovrin {

namespace {

// A dialog's end changes nothing here: the task only keeps it going.
QCoro::Task<> showHomeNotice(NoticeItem notice)
{
    // The notice was passed by value, so the facts may change while the dialog is open.
    MessageOptions options;
    options.title = notice.title;
    options.cancelable = false;
    auto shown = dialogs.showMessage(TovrinKit::plainText(notice.content), std::move(options));
    (void)co_await shown;
}

} // namespace

const Provider<TovrinHomeFacts> tovrinHomeFactsProvider(
    QStringLiteral("tovrinHomeFactsProvider"),
    [](Ref &ref) {
        TovrinHomeFacts facts;
        const AsyncValue<std::optional<UserInfo>> auth = ref.watch(tovrinAuthProvider);
        // The outer optional tells whether a value is held, the inner one whether it contains a
        // user.
        const bool signedIn = auth.value().has_value() && auth.value()->has_value();
        // A failed load is not taken for a sign-out: with an error the code goes on to the home.
        if (!signedIn && !auth.hasError()) {
            if (auth.hasValue() || !auth.isLoading()) {
                facts.signInPending = false;
                return facts;
            }
            // The user has not loaded yet. A sign-in kept from an earlier run
            // starts on the home; until the stored sign-in has been read, the
            // welcome stands in and nothing on it acts.
            const AsyncValue<bool> kept = ref.watch(tovrinKeptSignInProvider);
            // Not read yet gives the welcome with signInPending true, and a stored no gives it
            // with false. A stored yes falls through to the home before the user has loaded.
            if (!kept.hasValue() || !*kept.value()) {
                facts.signInPending = !kept.hasValue();
                return facts;
            }
        }
        // The providers below are watched only from here on, so while the welcome is shown their
        // changes do not recompute the facts.
        facts.welcome = false;
        facts.signInPending = false;
        facts.running = ref.watch(isStartProvider);
        facts.node = ref.watch(tovrinCurrentNodeProvider);
        const QList<Group> offered = ref.watch(tovrinGroupsProvider);
        // Only the first group counts for the selected node; without groups the field stays unset.
        if (!offered.isEmpty()) {
            facts.selected = ref.watch(selectedProxyNameProvider(offered.first().name));
        }
        const AsyncValue<QList<NoticeItem>> notices = ref.watch(tovrinNoticesProvider);
        if (notices.value() && !notices.value()->isEmpty()) {
            facts.notice = notices.value()->first();
        }
        facts.runTime = ref.watch(runTimeProvider);
        return facts;
    },
    ProviderLifetime::autoDispose);

const Provider<std::shared_ptr<OneShotTimers>> tovrinConnectTimersProvider(
    QStringLiteral("tovrinConnectTimersProvider"), [](Ref &) { return qtOneShotTimers(); });

TovrinHomeState::TovrinHomeState(QObject *parent)
    : QObject(parent)
{
}

TovrinHomeState::~TovrinHomeState()
{
    // Closed first, so that no new facts reach setFacts() while the toggle is being taken down.
    factsWatch_.close();
    if (toggle_) {
        toggle_->dispose();
    }
}

void TovrinHomeState::componentComplete()
{
    if (container_ == nullptr) {
        if (ProviderContainer *found = qmlContainerOf(this, "TovrinHomeState")) {
            attach(*found);
        }
    }
}

void TovrinHomeState::attach(ProviderContainer &container)
{
    // The first container stays; a later call changes nothing.
    if (container_ != nullptr) {
        return;
    }
    container_ = &container;
    toggle_ = std::make_unique<TovrinConnectionToggle>(
        container, page_.data(), container.read(tovrinConnectTimersProvider));
    connect(toggle_.get(), &TovrinConnectionToggle::connectingChanged, this, &TovrinHomeState::connectingChanged);
    ListenOptions options;
    // Delivers the current facts without waiting for a change. setFacts() uses toggle_ as soon as
    // container_ is set, so the toggle has to be created before this listener.
    options.fireImmediately = true;
    factsWatch_ = container.listen(
        tovrinHomeFactsProvider, [this](const TovrinHomeFacts &facts) { setFacts(facts); }, std::move(options));
    started();
}

void TovrinHomeState::setPage(QQuickItem *page)
{
    if (page_ == page) {
        return;
    }
    page_ = page;
    Q_EMIT pageChanged();
}

void TovrinHomeState::setFacts(TovrinHomeFacts facts)
{
    // The toggle's own listener serves as the record of what was shown. Facts that change without
    // crossing between welcome and home, such as the run time, leave it untouched.
    const bool wasShown = container_ != nullptr && toggle_->listening();
    facts_ = std::move(facts);
    // The running flag is followed only while the page builds its button.
    if (facts_.welcome && wasShown) {
        toggle_->stopListening();
    } else if (!facts_.welcome && !wasShown) {
        toggle_->listenConnection();
    }
    Q_EMIT factsChanged();
}

bool TovrinHomeState::connecting() const
{
    return toggle_ && toggle_->connecting();
}

QVariant TovrinHomeState::selectedNode() const
{
    // An empty QVariant reaches QML as undefined, which sets no selection apart from an empty
    // name.
    return facts_.selected ? QVariant(*facts_.selected) : QVariant();
}

QVariant TovrinHomeState::node() const
{
    return facts_.node ? QVariant(*facts_.node) : QVariant();
}

QString TovrinHomeState::noticeTitle() const
{
    return facts_.notice ? facts_.notice->title : QString();
}

QString TovrinHomeState::runTimeText() const
{
    return getTimeText(facts_.runTime);
}

void TovrinHomeState::toggle()
{
    if (!toggle_) {
        return;
    }
    // The pages offer no tap while a switch is pending.
    if (toggle_->connecting()) {
        return;
    }
    // Capturing this is enough: the toggle calls these functions before toggleConnection() returns
    // and does not store them.
    toggle_->toggleConnection([this] { needLogin(); }, [this] { needPlan(); });
}

void TovrinHomeState::showNotice()
{
    // Without a notice the call does nothing.
    if (facts_.notice) {
        (void)showHomeNotice(*facts_.notice);
    }
}

} // namespace tovrin
