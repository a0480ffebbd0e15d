/*
 * Holds the runtime state of the app as providers, with the notifiers whose updates take more than
 * a plain set. The view mode is derived in a chain from size to width to mode, and the loading
 * indicator stays on for a minimum time by delaying its stop. Delay results and pending tests
 * arrive in batches: each batch is worked into the maps first and published once, or not at all
 * when it changes nothing. The platform brightness comes from a replaceable reader, and a saved
 * AppState can seed the providers through build overrides.
 */
#include "providers/app.h"

#include "base/date_time.h"
#include "enum/enum_table.h"
#include "providers/core_handler.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <optional>

namespace tovrin {

const NotifierProvider<ViewSize> viewSizeProvider(QStringLiteral("viewSizeProvider"));

const Provider<double> viewWidthProvider(
    QStringLiteral("viewWidthProvider"), [](Ref &ref) { return ref.watch(viewSizeProvider).width(); });

const Provider<ViewMode> viewModeProvider(
    QStringLiteral("viewModeProvider"), [](Ref &ref) { return viewModeForWidth(ref.watch(viewWidthProvider)); });

const Provider<bool> isMobileViewProvider(
    QStringLiteral("isMobileViewProvider"), [](Ref &ref) { return ref.watch(viewModeProvider) == ViewMode::mobile; });

// Both bounds belong to the narrower mode: 600 is mobile, 601 and 840 are laptop, 841 is desktop.
ViewMode viewModeForWidth(double width)
{
    if (width <= 600) {
        return ViewMode::mobile;
    }
    if (width <= 840) {
        return ViewMode::laptop;
    }
    return ViewMode::desktop;
}

namespace {

QString loadingTagText(const LoadingTag &tag)
{
    return enumToString(tag);
}

} // namespace

const NotifierProviderFamily<LoadingTag, Loading> loadingProvider(
    QStringLiteral("loadingProvider"), ProviderLifetime::keepAlive, FamilyPrint::parenthesised, &loadingTagText);

const Provider<std::shared_ptr<const LoadingTiming>> loadingTimingProvider(
    QStringLiteral("loadingTimingProvider"), [](Ref &) {
        // The clock counts in microseconds; stop() relies on that unit when it divides by 1000.
        return std::make_shared<const LoadingTiming>(
            LoadingTiming{[] { return DateTime::now().microsecondsSinceEpoch(); }, qtOneShotTimers()});
    });

Loading::Loading(Clock clock, std::shared_ptr<OneShotTimers> timers)
    : clock_(std::move(clock))
    , timers_(std::move(timers))
{
}

Loading::~Loading() = default;

bool Loading::build()
{
    // Timers given to the constructor win, together with their clock. Without them both come from
    // the provider, and a later build keeps the pair already taken.
    if (!timers_) {
        const auto timing = ref().read(loadingTimingProvider);
        clock_ = timing->clock;
        timers_ = timing->timers;
    }
    ref().onDispose([this] { cancelTimer(); });
    return false;
}

void Loading::start()
{
    cancelTimer();
    // The minimum time counts from the latest start, so a start while the indicator is on extends
    // it.
    startMicros_ = clock_();
    setState(true);
}

// Does not wait for the timer: a caller that awaited this may still find the state true. A second
// stop works from the same start time and replaces the pending timer.
QCoro::Task<> Loading::stop()
{
    if (!startMicros_) {
        setState(false);
        co_return;
    }
    // Rounded down, so the wait is never cut short: 120,900 µs count as 120 ms and the timer runs
    // for minimumOnMs - 120.
    const std::int64_t elapsedMs = (clock_() - *startMicros_) / 1000;
    if (elapsedMs >= minimumOnMs) {
        setState(false);
        co_return;
    }
    // A later start drops this stop: it owns the indicator then.
    pendingStop_ = timers_->start(std::chrono::milliseconds(minimumOnMs - elapsedMs), [this] { setState(false); });
    co_return;
}

void Loading::cancelTimer()
{
    pendingStop_.reset();
}

const NotifierProvider<CoreStatusNotifier> coreStatusProvider(QStringLiteral("coreStatusProvider"));
const NotifierProvider<Init> initProvider(QStringLiteral("initProvider"));
const NotifierProvider<RunTime> runTimeProvider(QStringLiteral("runTimeProvider"));
const NotifierProvider<Traffics> trafficsProvider(QStringLiteral("trafficsProvider"));
const NotifierProvider<TotalTraffic> totalTrafficProvider(QStringLiteral("totalTrafficProvider"));
const NotifierProvider<CurrentPageLabel> currentPageLabelProvider(QStringLiteral("currentPageLabelProvider"));
const NotifierProvider<LocalIp> localIpProvider(QStringLiteral("localIpProvider"));
const NotifierProvider<Version> versionProvider(QStringLiteral("versionProvider"));
const NotifierProvider<Providers> providersProvider(QStringLiteral("providersProvider"));
const NotifierProvider<SystemBrightness> systemBrightnessProvider(QStringLiteral("systemBrightnessProvider"));
const NotifierProvider<SortNum> sortNumProvider(QStringLiteral("sortNumProvider"));
const NotifierProvider<AppVisible> appVisibleProvider(QStringLiteral("appVisibleProvider"));
const NotifierProvider<WindowBlur> windowBlurProvider(QStringLiteral("windowBlurProvider"));
const NotifierProvider<TrayShown> trayShownProvider(QStringLiteral("trayShownProvider"));
const Provider<bool> safeModeProvider(QStringLiteral("safeModeProvider"), [](Ref &) { return false; });
const NotifierProviderFamily<QString, Items> itemsProvider(
    QStringLiteral("itemsProvider"), ProviderLifetime::autoDispose);
const NotifierProvider<CurrentSSID> currentSSIDProvider(QStringLiteral("currentSSIDProvider"));
const NotifierProvider<LoadedLocale> loadedLocaleProvider(QStringLiteral("loadedLocaleProvider"));
const NotifierProvider<Groups> groupsProvider(QStringLiteral("groupsProvider"));
const NotifierProvider<DelayDataSource> delayDataSourceProvider(QStringLiteral("delayDataSourceProvider"));
const NotifierProvider<PendingDelayTests> pendingDelayTestsProvider(QStringLiteral("pendingDelayTestsProvider"));
const NotifierProvider<AuthorizedTunEnable> authorizedTunEnableProvider(QStringLiteral("authorizedTunEnableProvider"));

void Traffics::addTraffic(const Traffic &traffic)
{
    if (!mounted()) {
        return;
    }
    FixedList<Traffic> list = state();
    setState(list.append(traffic));
}

void Traffics::clear()
{
    // The copy is emptied and then published, instead of clearing the list the readers hold.
    FixedList<Traffic> copy = state().copyWith();
    copy.clear();
    setState(copy);
}

QCoro::Task<void> Providers::syncProviders()
{
    // Copied into the coroutine before the await, since members cannot be read once the notifier
    // is gone.
    const std::shared_ptr<bool> alive = alive_;
    CoreController *const core = ref().read(coreHandlerProvider);
    const QList<ExternalProvider> providers = co_await core->getExternalProviders();
    // The container may have gone while the core answered, and this notifier with it.
    if (*alive) {
        setState(providers);
    }
}

// Replaces the first entry of the same name and keeps the order. An unknown name is not added, and
// nothing is published for it.
void Providers::setProvider(const std::optional<ExternalProvider> &provider)
{
    if (!provider) {
        return;
    }
    QList<ExternalProvider> list = state();
    for (ExternalProvider &entry : list) {
        if (entry.name == provider->name) {
            entry = *provider;
            setState(list);
            return;
        }
    }
}

std::int64_t SortNum::add()
{
    // Answers the number before the step: a state of 4 becomes 5 and the caller gets 4.
    const std::int64_t old = state();
    setState(old + 1);
    return old;
}

void DelayDataSource::setDelays(const QList<Delay> &delays)
{
    if (!mounted()) {
        return;
    }
    // Qt's maps share their data until written: the copy is free, and the
    // first change of a batch copies only the inner maps it touches, so a
    // published map is never changed under its readers. Starting from the
    // current state (not from a map kept aside) means a state replaced from
    // outside, like the empty map of a full setup, is what the batch builds on.
    DelayMap next = state();
    QList<Delay> changed;
    // A batch comes mostly from one test URL: its inner map is looked up once
    // per run of delays with that URL, and given room for the rest of the
    // batch when first written, so that it is not rehashed as it grows.
    using Table = QHash<QString, std::optional<std::int64_t>>;
    // Both point at the inner map of tableUrl inside the new state. The writing pointer stays null
    // until a value under that URL differs, so repeated results detach no inner map.
    const Table *reading = nullptr;
    Table *writing = nullptr;
    const QString *tableUrl = nullptr;
    for (qsizetype i = 0; i < delays.size(); ++i) {
        const Delay &delay = delays.at(i);
        if (tableUrl == nullptr || delay.url != *tableUrl) {
            tableUrl = &delay.url;
            // Dropped with every change of URL, because a write under another URL may move the
            // inner maps. For URLs in the order A, B, A the map of A is looked up twice.
            writing = nullptr;
            // Looked up as const: a plain find would detach the outer map even for a batch that
            // changes nothing.
            const auto outer = std::as_const(next).constFind(delay.url);
            reading = outer == next.cend() ? nullptr : &*outer;
        }
        // A missing entry counts as none.
        const std::optional<std::int64_t> stored = reading ? reading->value(delay.name) : std::nullopt;
        if (stored == delay.value) {
            continue;
        }
        if (writing == nullptr) {
            writing = &next[delay.url];
            // Of ten delays with the first change at index 3, room is made for seven more.
            writing->reserve(writing->size() + (delays.size() - i));
            // Later delays must compare with the written map, not the shared one from before: the
            // same name with 120 twice in a batch counts as one change, with 120 and then 90 as
            // two.
            reading = writing;
        }
        writing->insert(delay.name, delay.value);
        changed.append(delay);
    }
    // A batch of repeats leaves lastBatch_ as it was, too.
    if (changed.isEmpty()) {
        return;
    }
    // Kept before publishing: the state's readers are told inside setState.
    lastBatch_ = Batch{state(), next, std::move(changed)};
    setState(std::move(next));
}

QString delayTestKey(const QString &testUrl, const QString &proxyName)
{
    // The null character keeps the parts apart: "ab" with "c" and "a" with "bc" would otherwise
    // give the same key.
    return testUrl + QChar(u'\0') + proxyName;
}

// Applies the lists in a fixed order, acquired, started, finished, released, and only then derives
// the phases. A test that is acquired, started and finished within one call goes from 1 and 1 back
// to 0 and 0, so its key is never published.
void PendingDelayTests::apply(const DelayTestEvents &events)
{
    if (!mounted()) {
        return;
    }
    // One look-up per event and one per touched key: a job of thousands of
    // tests announces them all in one call.
    if (!events.acquired.isEmpty()) {
        counts_.reserve(counts_.size() + events.acquired.size());
    }
    for (const QString &key : events.acquired) {
        ++counts_[key].acquired;
    }
    // Taking one from a count of one or less leaves none; a missing count
    // stays missing.
    const auto takeOne = [](int &count) { count = std::max(0, count - 1); };
    const auto dropWhenUnheld = [this](QHash<QString, Counts>::iterator it) {
        // A release can leave acquired at 0 with started at 1. Such an entry stays until a finish
        // takes the started one, but shows no phase.
        if (it->acquired == 0 && it->started == 0) {
            counts_.erase(it);
        }
    };
    for (const QString &key : events.started) {
        auto it = counts_.find(key);
        // A start needs a holder: one that arrives after clear() finds no count and cannot bring
        // the key back.
        if (it == counts_.end() || it->acquired == 0) {
            continue;
        }
        ++it->started;
    }
    for (const QString &key : events.finished) {
        auto it = counts_.find(key);
        if (it != counts_.end()) {
            takeOne(it->started);
            takeOne(it->acquired);
            dropWhenUnheld(it);
        }
    }
    // Lowers only the acquired count: from 2 acquired and 1 started, one release leaves 1 and 1,
    // still running.
    for (const QString &key : events.released) {
        auto it = counts_.find(key);
        if (it != counts_.end()) {
            takeOne(it->acquired);
            dropWhenUnheld(it);
        }
    }

    // The map is changed in place and published once.
    DelayTestPhases::Map &phases = *phases_;
    bool changed = false;
    if (!events.acquired.isEmpty()) {
        phases.reserve(phases.size() + events.acquired.size());
    }
    // Brings one key's published phase in line with its counts and notes whether that changed
    // anything. One started test is enough for running: 3 acquired and 1 started is running, 3 and
    // 0 is queued.
    const auto touch = [&](const QString &key) {
        std::optional<DelayTestPhase> phase;
        const auto count = counts_.constFind(key);
        if (count != counts_.cend() && count->acquired > 0) {
            phase = count->started > 0 ? DelayTestPhase::running : DelayTestPhase::queued;
        }
        const auto published = phases.find(key);
        if (!phase) {
            if (published != phases.end()) {
                phases.erase(published);
                changed = true;
            }
        } else if (published == phases.end()) {
            phases.insert(key, *phase);
            changed = true;
        } else if (*published != *phase) {
            *published = *phase;
            changed = true;
        }
    };
    // A key named twice is looked at twice, to the same effect.
    for (const QStringList *keys : {&events.acquired, &events.started, &events.finished, &events.released}) {
        for (const QString &key : *keys) {
            touch(key);
        }
    }
    if (changed) {
        publish();
    }
}

void PendingDelayTests::clear()
{
    if (!mounted()) {
        return;
    }
    // Only keys with an acquired count have a phase, so without one there is nothing to withdraw
    // and no publication.
    bool held = false;
    for (const Counts &count : std::as_const(counts_)) {
        if (count.acquired > 0) {
            held = true;
            break;
        }
    }
    if (!held) {
        return;
    }
    counts_.clear();
    phases_->clear();
    publish();
}

DelayTestPhases PendingDelayTests::build()
{
    return DelayTestPhases(phases_, publications_);
}

void PendingDelayTests::publish()
{
    // The map goes in by its pointer, which spares copying thousands of entries; the number rises
    // with each publication.
    setState(DelayTestPhases(phases_, ++publications_));
}

const DelayTestPhases::Map &DelayTestPhases::map() const
{
    // A value without a map reads as empty; the static gives the returned reference something
    // lasting to refer to.
    static const Map none;
    return map_ ? *map_ : none;
}

namespace {

Brightness paletteBrightness()
{
    // A palette needs a GUI application; with a plain core application, or none yet, the answer is
    // light.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) == nullptr) {
        return Brightness::light;
    }
    const QPalette palette = QGuiApplication::palette();
    // Compares the background with the text: lightness 40 under 230 is dark, and equal values
    // count as light.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness()
        ? Brightness::dark
        : Brightness::light;
}

BrightnessReader &brightnessReader()
{
    // Made on first use, so a call during static initialisation also finds a reader.
    static BrightnessReader reader = &paletteBrightness;
    return reader;
}

} // namespace

void setPlatformBrightnessReader(BrightnessReader reader)
{
    // An empty reader restores the palette one, so platformBrightness() always has something to
    // call.
    brightnessReader() = reader ? std::move(reader) : BrightnessReader(&paletteBrightness);
}

Brightness platformBrightness()
{
    return brightnessReader()();
}

std::vector<BuildOverride> buildAppStateOverrides(const AppState &state)
{
    // Providers not listed here keep their own build. View width and view mode need no entry, as
    // they follow the seeded view size.
    return {
        initProvider.overrideWithBuild(state.init),
        currentPageLabelProvider.overrideWithBuild(state.currentPageLabel),
        sortNumProvider.overrideWithBuild(state.sortNum),
        viewSizeProvider.overrideWithBuild(QSizeF(state.viewSize.width, state.viewSize.height)),
        delayDataSourceProvider.overrideWithBuild(state.delayMap),
        groupsProvider.overrideWithBuild(state.groups),
        systemBrightnessProvider.overrideWithBuild(state.systemBrightness),
        runTimeProvider.overrideWithBuild(state.runTime),
        providersProvider.overrideWithBuild(state.providers),
        localIpProvider.overrideWithBuild(state.localIp),
        versionProvider.overrideWithBuild(state.version),
        trafficsProvider.overrideWithBuild(state.traffics),
        totalTrafficProvider.overrideWithBuild(state.totalTraffic),
        authorizedTunEnableProvider.overrideWithBuild(state.authorizedTunEnable),
        coreStatusProvider.overrideWithBuild(state.coreStatus),
    };
}

} // namespace tovrin
