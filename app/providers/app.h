#pragma once

#include "base/fixed_list.h"
#include "core/records/delay.h"
#include "core/records/external_provider.h"
#include "enum/enum.h"
#include "models/app_state.h"
#include "models/group.h"
#include "models/traffic.h"
#include "providers/route_inputs.h"
#include "state/provider_container.h"

#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QSizeF>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

/// @brief Runtime state of the application: core status, run time, traffic,
/// the page label, the view size with its layout class, loading indicators,
/// list selections and the other small pieces of process state that actions
/// write and screens read. Each notifier without a seed starts from the value
/// a default AppState holds.

namespace tovrin {

/// The view size in logical pixels; zero until the first resize is stored.
class ViewSize : public Notifier<QSizeF> {
public:
    QSizeF build() override { return QSizeF(0, 0); }
    void set(QSizeF size) { setState(size); }
};

extern const NotifierProvider<ViewSize> viewSizeProvider;
extern const Provider<double> viewWidthProvider;
extern const Provider<ViewMode> viewModeProvider;
extern const Provider<bool> isMobileViewProvider;

/// The layout class of a view width: mobile up to and including 600, laptop
/// up to and including 840, desktop above.
[[nodiscard]] ViewMode viewModeForWidth(double width);

/// @brief One progress indicator. Once switched on it stays on for at least
/// one second, so a quick operation does not make it flicker.
///
/// The indicator is not counted: overlapping runs with one tag share it, and
/// the first stop turns it off (after the minimum).
class Loading : public Notifier<bool> {
public:
    /// Microseconds since some fixed point; tests pass their own.
    using Clock = std::function<std::int64_t()>;
    static constexpr std::int64_t minimumOnMs = 1000;

    /// Tells time through `loadingTimingProvider`.
    Loading() = default;
    /// Tells time by the clock and the timers given.
    explicit Loading(Clock clock, std::shared_ptr<OneShotTimers> timers = qtOneShotTimers());
    ~Loading() override;

    bool build() override;

    /// Switches the indicator on (and cancels a pending delayed stop).
    void start();
    /// Switches the indicator off: at once when it has been on for the
    /// minimum (or was never started), otherwise when the minimum is over.
    QCoro::Task<> stop();

private:
    void cancelTimer();

    Clock clock_;
    std::optional<std::int64_t> startMicros_;
    std::shared_ptr<OneShotTimers> timers_;
    /// The delayed stop; dropping it cancels the stop.
    std::shared_ptr<void> pendingStop_;
};

extern const NotifierProviderFamily<LoadingTag, Loading> loadingProvider;

/// How loading indicators tell time: the clock and the timers of the
/// delayed stop. The wall clock and Qt's timers unless a test seeds others.
struct LoadingTiming {
    Loading::Clock clock;
    std::shared_ptr<OneShotTimers> timers;
};
extern const Provider<std::shared_ptr<const LoadingTiming>> loadingTimingProvider;

/// A notifier whose state is written only by replacing it.
template <typename T> class ValueNotifier : public Notifier<T> {
public:
    void set(T value) { this->setState(std::move(value)); }
};

class CoreStatusNotifier : public ValueNotifier<CoreStatus> {
public:
    CoreStatus build() override { return CoreStatus::connecting; }
};

/// Whether the start-up after the first frame has finished.
class Init : public ValueNotifier<bool> {
public:
    bool build() override { return false; }
};

/// Milliseconds since the run started; none while stopped.
class RunTime : public ValueNotifier<std::optional<std::int64_t>> {
public:
    std::optional<std::int64_t> build() override { return std::nullopt; }
};

/// The newest 30 per-second traffic samples.
class Traffics : public Notifier<FixedList<Traffic>> {
public:
    FixedList<Traffic> build() override { return FixedList<Traffic>(); }
    /// Does nothing once the notifier has left the container.
    void addTraffic(const Traffic &traffic);
    void clear();
};

class TotalTraffic : public ValueNotifier<Traffic> {
public:
    Traffic build() override { return Traffic(); }
};

class CurrentPageLabel : public ValueNotifier<PageLabel> {
public:
    PageLabel build() override { return PageLabel::dashboard; }
};

class LocalIp : public ValueNotifier<std::optional<QString>> {
public:
    std::optional<QString> build() override { return std::nullopt; }
};

/// The operating system's major version.
class Version : public ValueNotifier<std::int64_t> {
public:
    std::int64_t build() override { return 0; }
};

/// The core's external providers.
class Providers : public Notifier<QList<ExternalProvider>> {
public:
    ~Providers() override { *alive_ = false; }
    QList<ExternalProvider> build() override { return {}; }
    /// Replaces the list with the core's; a failure reaches the caller and
    /// keeps the list. A list that arrives after the providers went is dropped.
    QCoro::Task<void> syncProviders();
    /// Replaces the entry of the same name; none, or a name not in the list,
    /// changes nothing.
    void setProvider(const std::optional<ExternalProvider> &provider);

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

/// Reads the platform's brightness; Qt 6.4 has no colour-scheme hint, so the
/// palette's window colour decides. Tests replace it.
using BrightnessReader = std::function<Brightness()>;
void setPlatformBrightnessReader(BrightnessReader reader);
[[nodiscard]] Brightness platformBrightness();

class SystemBrightness : public ValueNotifier<Brightness> {
public:
    Brightness build() override { return platformBrightness(); }
};

/// A counter raised to ask for a new sort of the groups.
class SortNum : public ValueNotifier<std::int64_t> {
public:
    std::int64_t build() override { return 0; }
    /// Stores the counter plus one and answers the old counter.
    std::int64_t add();
};

class AppVisible : public ValueNotifier<bool> {
public:
    bool build() override { return true; }
};

/// Whether the status-bar item is on a panel, where it can bring the hidden
/// window back; false until the host says it shows it, and again when the
/// panel's tray goes away.
class TrayShown : public ValueNotifier<bool> {
public:
    bool build() override { return false; }
};

class WindowBlur : public ValueNotifier<bool> {
public:
    bool build() override { return false; }
};

/// The entries selected in one list screen.
class Items : public Notifier<QSet<QString>> {
public:
    QSet<QString> build() override { return {}; }
};

class CurrentSSID : public ValueNotifier<std::optional<QString>> {
public:
    std::optional<QString> build() override { return std::nullopt; }
};

class LoadedLocale : public ValueNotifier<std::optional<QLocale>> {
public:
    std::optional<QLocale> build() override { return std::nullopt; }
};

/// The proxy groups as the core last reported them.
class Groups : public ValueNotifier<QList<Group>> {
public:
    QList<Group> build() override { return {}; }
};

/// @brief Test URL to (proxy name to delay in milliseconds, or none): every
/// delay measured this run.
///
/// Its writers also replace the state outright (the seed, a full setup that
/// empties it); a batch always starts from the state as it is now, so delays
/// dropped that way never come back.
class DelayDataSource : public ValueNotifier<DelayMap> {
public:
    DelayMap build() override { return {}; }

    /// Stores every delay that differs from the stored one (a missing entry
    /// counts as none) and publishes once; a batch that changes nothing
    /// publishes nothing.
    void setDelays(const QList<Delay> &delays);

    /// @brief What the last batch changed: the map before and after it and
    /// the delays that differed. A reader that sees the state go from exactly
    /// `before` to exactly `after` (same maps, not equal ones) need look at
    /// these entries only.
    struct Batch {
        DelayMap before;
        DelayMap after;
        QList<Delay> changed;
    };
    [[nodiscard]] const Batch &lastBatch() const { return lastBatch_; }

private:
    Batch lastBatch_;
};

/// The key of one delay test: the test URL, one NUL character and the proxy name.
[[nodiscard]] QString delayTestKey(const QString &testUrl, const QString &proxyName);

/// What happened to delay tests since the last report, by test key.
struct DelayTestEvents {
    /// Queued: a job took the key.
    QStringList acquired;
    /// A job began to measure the key.
    QStringList started;
    /// A job that had started ended.
    QStringList finished;
    /// A job gave the key up without starting.
    QStringList released;
};

/// @brief A read-only view of the phases of the delay tests in progress, by
/// test key.
///
/// The views of one PendingDelayTests share its one map, which it changes in
/// place, so that a change costs what it touches, not the size of the map: a
/// view shows the phases as they are now (an older view too), and two views
/// are equal only when they are the same publication.
class DelayTestPhases {
public:
    using Map = QHash<QString, DelayTestPhase>;

    /// No phases.
    DelayTestPhases() = default;

    [[nodiscard]] bool isEmpty() const { return map().isEmpty(); }
    [[nodiscard]] qsizetype size() const { return map().size(); }
    [[nodiscard]] bool contains(const QString &key) const { return map().contains(key); }
    /// The key's phase, or `fallback` when it has none.
    [[nodiscard]] DelayTestPhase value(const QString &key, DelayTestPhase fallback = {}) const
    {
        return map().value(key, fallback);
    }
    /// Over the phases.
    [[nodiscard]] Map::const_iterator begin() const { return map().cbegin(); }
    [[nodiscard]] Map::const_iterator end() const { return map().cend(); }
    /// A copy that keeps the phases of this moment.
    [[nodiscard]] Map toHash() const { return map(); }

    bool operator==(const DelayTestPhases &other) const
    {
        return map_ == other.map_ && publication_ == other.publication_;
    }

private:
    friend class PendingDelayTests;
    DelayTestPhases(std::shared_ptr<const Map> map, std::uint64_t publication)
        : map_(std::move(map))
        , publication_(publication)
    {
    }
    [[nodiscard]] const Map &map() const;

    std::shared_ptr<const Map> map_;
    std::uint64_t publication_ = 0;
};

/// @brief The phase of every delay test in progress, by test key.
///
/// Several jobs may hold one key at once; a key stays queued while any job
/// holds it and running while any holder has started, so it leaves the map
/// only when the last holder has ended.
class PendingDelayTests : public Notifier<DelayTestPhases> {
public:
    DelayTestPhases build() override;

    /// Counts the events and publishes the changed phases once. A start for
    /// a key nobody acquired is ignored.
    void apply(const DelayTestEvents &events);
    /// Forgets every test; publishes only when some key was held.
    void clear();

private:
    /// A key held by nobody has no entry.
    struct Counts {
        int acquired = 0;
        int started = 0;
    };
    QHash<QString, Counts> counts_;
    /// Shared with every published view.
    std::shared_ptr<DelayTestPhases::Map> phases_ = std::make_shared<DelayTestPhases::Map>();
    std::uint64_t publications_ = 0;
    void publish();
};

/// Whether the user allowed the TUN device for this run.
class AuthorizedTunEnable : public ValueNotifier<TunAuthorizationState> {
public:
    TunAuthorizationState build() override { return TunAuthorizationState::none; }
};

extern const NotifierProvider<CoreStatusNotifier> coreStatusProvider;
extern const NotifierProvider<Init> initProvider;
extern const NotifierProvider<RunTime> runTimeProvider;
extern const NotifierProvider<Traffics> trafficsProvider;
extern const NotifierProvider<TotalTraffic> totalTrafficProvider;
extern const NotifierProvider<CurrentPageLabel> currentPageLabelProvider;
extern const NotifierProvider<LocalIp> localIpProvider;
extern const NotifierProvider<Version> versionProvider;
extern const NotifierProvider<Providers> providersProvider;
extern const NotifierProvider<SystemBrightness> systemBrightnessProvider;
extern const NotifierProvider<SortNum> sortNumProvider;
extern const NotifierProvider<AppVisible> appVisibleProvider;
extern const NotifierProvider<WindowBlur> windowBlurProvider;
extern const NotifierProvider<TrayShown> trayShownProvider;
/// Always false: nothing turns safe mode on.
extern const Provider<bool> safeModeProvider;
extern const NotifierProviderFamily<QString, Items> itemsProvider;
extern const NotifierProvider<CurrentSSID> currentSSIDProvider;
extern const NotifierProvider<LoadedLocale> loadedLocaleProvider;
extern const NotifierProvider<Groups> groupsProvider;
extern const NotifierProvider<DelayDataSource> delayDataSourceProvider;
extern const NotifierProvider<PendingDelayTests> pendingDelayTestsProvider;
extern const NotifierProvider<AuthorizedTunEnable> authorizedTunEnableProvider;

/// The seeds of the runtime state from the start-up AppState, in the order
/// the container is made with.
[[nodiscard]] std::vector<BuildOverride> buildAppStateOverrides(const AppState &state);

} // namespace tovrin
