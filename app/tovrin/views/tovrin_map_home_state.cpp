/*
 * Feeds the world-map home page: it gathers outbound address, traffic and delay into one facts
 * value and turns that into the texts the page binds to. started() registers with the outbound-IP
 * probe, then listens to the facts provider, whose value lands in mapFacts_ and is announced by
 * mapFactsChanged; the getters only read that copy. A second listener offers a newer version
 * through a dialog that runs on its own. The destructor undoes started(): it closes both
 * listeners, then gives up the probe.
 */
#include "tovrin/views/tovrin_map_home_state.h"

#include "common/dialogs/dialog.h"
#include "providers/app.h"
#include "providers/outbound_ip_probe.h"
#include "providers/state/proxies.h"
#include "tovrin/state/tovrin_state.h"
#include "tovrin/views/nodes/tovrin_nodes.h"
#include "tovrin/views/texts/tovrin_texts.h"
#include "tovrin/views/tovrin_kit.h"
#include "tovrin/views/tovrin_sign_in_entry.h"
#include "tovrin/views/tovrin_store_entry.h"

#include <utility>

namespace tovrin {

namespace {

// The outbound address of the current route.
const QString kCurrentRoute;

// Runs without being awaited, so the page comes in as a QPointer held by the coroutine itself and
// reads as null once the page is gone.
QCoro::Task<> awaitLoginSheet(QPointer<QQuickItem> page)
{
    auto sheet = openLoginSheet(page.data());
    (void)co_await sheet;
}

// Takes the version info by value because the caller does not wait: the coroutine's own copy must
// last until the dialogs have ended.
QCoro::Task<> promptUpdate(AppVersionInfo info)
{
    MessageOptions options;
    options.title = TovrinTexts::updateAvailable();
    options.confirmText = TovrinTexts::updateAction();
    options.cancelText = TovrinTexts::later();
    auto shown = dialogs.showMessage(
        TovrinTexts::brandFullName() + u' ' + info.version + TovrinTexts::updateOutSuffix(), std::move(options));
    const std::optional<bool> answer = co_await shown;
    // Only an explicit yes goes on; "later" (false) and a dialog closed without an answer
    // (nullopt) both end here.
    if (answer != true) {
        co_return;
    }
    try {
        // It asks once more before the browser opens the link.
        auto opened = dialogs.openUrl(info.downloadUrl);
        co_await opened;
    } catch (...) {
        // A download address that is no web address opens nothing.
    }
}

} // namespace

const Provider<TovrinMapHomeFacts> tovrinMapHomeFactsProvider(
    QStringLiteral("tovrinMapHomeFactsProvider"),
    [](Ref &ref) {
        TovrinMapHomeFacts facts;
        facts.outboundIp = ref.watch(outboundIpProbeProvider).entryOf(kCurrentRoute).value;
        const QList<Traffic> samples = ref.watch(trafficsProvider).list();
        // last() must not be called on an empty list; without a sample `newest` stays empty and
        // the speed texts show the format of 0.
        if (!samples.isEmpty()) {
            facts.newest = samples.last();
        }
        const std::optional<QString> node = ref.watch(tovrinCurrentNodeProvider);
        // The delay is looked up per node and test URL, so without a node there is no key to watch
        // and the delay stays empty.
        if (node) {
            const QList<Group> groups = ref.watch(tovrinGroupsProvider);
            const std::optional<QString> testUrl = groups.isEmpty() ? std::nullopt : groups.first().testUrl;
            facts.delay = ref.watch(delayProvider(DelayProviderKey{*node, testUrl}));
        }
        return facts;
    },
    ProviderLifetime::autoDispose);

QString mapHighlightCode(bool running, const std::optional<IpInfo> &outboundIp)
{
    // With "jp" as the country code this gives "JP" while running, and the empty text once
    // stopped, even if the address is still known.
    return running && outboundIp ? outboundIp->countryCode.toUpper() : QString();
}

QString mapDelayText(std::optional<std::int64_t> delay)
{
    return delay && *delay >= 1 ? QString::number(*delay) : TovrinTexts::noDelay();
}

TovrinMapHomeState::TovrinMapHomeState(QObject *parent)
    : TovrinHomeState(parent)
{
    // highlightCode and ip also depend on running(), yet their properties notify through
    // mapFactsChanged; without this forwarding QML would keep the old values after a start or
    // stop.
    connect(this, &TovrinHomeState::factsChanged, this, &TovrinMapHomeState::mapFactsChanged);
}

TovrinMapHomeState::~TovrinMapHomeState()
{
    // Both callbacks capture `this`, so they are closed before the members they write to go away.
    mapFactsWatch_.close();
    updateWatch_.close();
    // Released before the toggle goes: the last watcher lets the route
    // tracker go and drops the pending probe.
    if (probe_ != nullptr) {
        probe_->unwatch(kCurrentRoute);
    }
}

void TovrinMapHomeState::started()
{
    // Kept for the destructor, which must pair this watch with one unwatch of the same key; it
    // stays null if started() never ran.
    probe_ = &container()->notifier(outboundIpProbeProvider);
    probe_->watch(kCurrentRoute);
    ListenOptions options;
    options.fireImmediately = true;
    mapFactsWatch_ = container()->listen(
        tovrinMapHomeFactsProvider,
        [this](const TovrinMapHomeFacts &facts) {
            mapFacts_ = facts;
            Q_EMIT mapFactsChanged();
        },
        std::move(options));
    // Only a version offered after the page started prompts.
    updateWatch_
        = container()->listen(tovrinAppUpdateProvider, [this](const AsyncValue<std::optional<AppVersionInfo>> &next) {
              // The outer test skips loading and failed states; the inner optional, no newer
              // version, is sorted out by offerUpdate().
              if (next.value()) {
                  offerUpdate(*next.value());
              }
          });
}

void TovrinMapHomeState::offerUpdate(const std::optional<AppVersionInfo> &info)
{
    if (!info || updatePrompted_) {
        return;
    }
    // Set before the dialog opens and never reset, so a further offer is ignored even when the
    // first was put off.
    updatePrompted_ = true;
    Q_EMIT updatePromptedChanged();
    (void)promptUpdate(*info);
}

QString TovrinMapHomeState::highlightCode() const
{
    return mapHighlightCode(running(), mapFacts_.outboundIp);
}

QString TovrinMapHomeState::ip() const
{
    return running() && mapFacts_.outboundIp ? mapFacts_.outboundIp->ip : QString();
}

QString TovrinMapHomeState::downloadText() const
{
    return TovrinKit::formatTraffic(mapFacts_.newest ? static_cast<std::int64_t>(mapFacts_.newest->down) : 0);
}

QString TovrinMapHomeState::uploadText() const
{
    return TovrinKit::formatTraffic(mapFacts_.newest ? static_cast<std::int64_t>(mapFacts_.newest->up) : 0);
}

void TovrinMapHomeState::needLogin()
{
    (void)awaitLoginSheet(page());
}

void TovrinMapHomeState::needPlan()
{
    openTovrinStore(page());
}

} // namespace tovrin
