// One whole run without screens, from an empty home to the exit, wired as the
// start-up wires the application: the settings from the migration, the
// database and the preference store, the container from the runtime and
// settings seeds with the settings listener, the core service launching a
// real TovrinCore, the recording shell fakes, and a local HTTP server that
// serves the test URL and the traffic. Every step goes through the actions.
//
//   headless_run <home> <core path>
//
// Standard output: "core <pid>", "server <port>", "profile <id>", "selected
// <proxy>" (the choice of step 4), and one
// line a step: "step <n> <name>: ok <what it saw>" or "step <n> <name>:
// FAILED <why>" (then the process ends with code 10 + n). The exit ends the
// process with code 0 by itself.

#include "common/files/app_path.h"
#include "common/local_http_server.h"
#include "common/migration/migration.h"
#include "common/net/profile_files.h"
#include "common/settings/memory_secret_store.h"
#include "common/settings/preferences.h"
#include "core/core_controller.h"
#include "core/core_protocol.h"
#include "core/core_service.h"
#include "database/daos.h"
#include "database/database.h"
#include "database/optimistic_writes.h"
#include "database/profile_list.h"
#include "models/app_state.h"
#include "providers/actions/common_action.h"
#include "providers/actions/core_action.h"
#include "providers/actions/profiles_action.h"
#include "providers/actions/proxies_action.h"
#include "providers/actions/setup_action.h"
#include "providers/actions/store_action.h"
#include "providers/actions/system_action.h"
#include "providers/app.h"
#include "providers/app_path.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/fakes/app_tray_fake.h"
#include "providers/fakes/global_state_fake.h"
#include "providers/fakes/system_dns_coordinator_fake.h"
#include "providers/fakes/system_fake.h"
#include "providers/fakes/window_fake.h"
#include "providers/seams/app_tray.h"
#include "providers/seams/global_state.h"
#include "providers/seams/system.h"
#include "providers/seams/system_dns_coordinator.h"
#include "providers/seams/window.h"
#include "providers/setup.h"
#include "support/free_port.h"

#include <QCoroTimer>
#include <QDir>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <variant>
#include <vector>

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

// 1048576 bytes. The server in main builds its large body from this, and step 6 checks both the
// received size and the core's total against it, so the three cannot drift apart.
constexpr qsizetype kTrafficBytes = 1024 * 1024;

/// Everything the run keeps until the process ends, as the application
/// keeps its services: the exit ends the process without tearing down.
struct Run {
    // The first argument. The socket, the database, the preferences, the temporary folder and the
    // spilled responses are all placed under it.
    QString home;
    // Chosen once in main, written into the config by startUp, then probed by step 3 and used as
    // the HTTP proxy by step 6.
    quint16 mixedPort = 0;
    AppPath *paths = nullptr;
    CoreService *service = nullptr;
    CoreController *controller = nullptr;
    Preferences *preferences = nullptr;
    Database *database = nullptr;
    test::RecordingGlobalState *global = nullptr;
    test::LocalHttpServer *server = nullptr;
    // Null until startUp has gathered the overrides. The steps dereference it without a check, so
    // they may run only after that.
    ProviderContainer *container = nullptr;
    /// Kept for the whole run, as the application state manager keeps them.
    std::vector<ProviderSubscription> subscriptions;
    // Zero until step 2 has saved the profile; step 4 uses it to find the profile again in the
    // list.
    std::int64_t profileId = 0;
};

// The flush is needed: the process ends through _Exit on failures, which does not write out stdio
// buffers, and a pipe to the parent is buffered in blocks. Without it the last lines, the ones
// that explain the failure, would be lost.
void say(const QString &line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Ends the process on the spot, without destructors or exit handlers; a failure in step 4 gives
// code 14. As it does not return, callers may use a pointer or an optional right after the check
// that calls it. The core may still be running then, which is why its pid is printed early.
[[noreturn]] void fail(int step, const QString &name, const QString &why)
{
    // Name and reason go in through one arg call, which fills both places in a single pass, so a
    // percent sign followed by a digit inside the name is not taken for a placeholder.
    say(QStringLiteral("step %1 %2: FAILED %3").arg(step).arg(name, why));
    std::_Exit(10 + step);
}

/// Waits up to ten seconds of event-loop turns for the condition.
QCoro::Task<bool> eventually(std::function<bool()> condition)
{
    const std::function<bool()> test = std::move(condition);
    // 1000 turns of 10 ms make the ten seconds; the time the condition itself takes comes on top.
    // The condition can run up to 1001 times, so it should be cheap and change nothing.
    for (int turn = 0; turn < 1000; ++turn) {
        if (test()) {
            co_return true;
        }
        // Suspending hands control back to the event loop, where replies, timers and provider
        // updates are handled. A blocking sleep would hold up the very thing the condition waits
        // for.
        co_await QCoro::sleepFor(10ms);
    }
    // One more look after the last sleep, so a change during those final 10 ms still counts.
    co_return test();
}

/// Whether something accepts connections on the loopback port now.
QCoro::Task<bool> accepting(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // connectToHost only starts the attempt. The loop ends early on success, or when a refused
    // connection falls back to the unconnected state, and gives up after about one second (100
    // turns of 10 ms). The probe connection closes with the socket when the coroutine ends.
    for (int turn = 0; turn < 100 && socket.state() != QAbstractSocket::ConnectedState
         && socket.state() != QAbstractSocket::UnconnectedState;
         ++turn) {
        co_await QCoro::sleepFor(10ms);
    }
    co_return socket.state() == QAbstractSocket::ConnectedState;
}

/// Three proxies, one selector over them, everything to the selector.
QByteArray localProfile()
{
    // The names are relied on elsewhere: steps 2 and 4 ask for the group Proxy, step 4 expects
    // exactly three members in it, and step 5 looks up Alpha, Beta and Gamma. Change them
    // together.
    return QByteArrayLiteral("proxies:\n"
                             "  - {name: Alpha, type: http, server: 127.0.0.1, port: 9}\n"
                             "  - {name: Beta, type: http, server: 127.0.0.1, port: 9}\n"
                             "  - {name: Gamma, type: socks5, server: 127.0.0.1, port: 9}\n"
                             "proxy-groups:\n"
                             "  - {name: Proxy, type: select, proxies: [Alpha, Beta, Gamma]}\n"
                             "rules:\n"
                             "  - MATCH,Proxy\n");
}

// Returns a copy of the first match, so the caller can hold it across awaits while the provider's
// list changes.
std::optional<Group> groupNamed(const QList<Group> &groups, const QString &name)
{
    for (const Group &group : groups) {
        if (group.name == name) {
            return group;
        }
    }
    return std::nullopt;
}

/// The member the core has chosen in the group, as the core itself reports
/// it; empty when it has no such group.
QCoro::Task<QString> coreSelection(Run *run, QString group)
{
    const QString name = group;
    // Asks the core process and not the providers, so a step can tell a choice the core has really
    // taken from one that only the application state shows.
    QCoro::Task<std::optional<Json>> asking = run->service->invokeMethod(CoreMethod::getProxies);
    const std::optional<Json> answer = co_await std::move(asking);
    // No answer, an answer of another shape and a missing list all end as an empty name; the
    // callers treat that as a mismatch or a failure.
    if (!answer || !answer->is_object() || !answer->contains("proxies")) {
        co_return QString();
    }
    const Json &proxies = (*answer)["proxies"];
    // The proxies are an object keyed by name, and a group's entry carries its current member
    // under "now". An entry without it, such as one for a plain proxy, gives the empty name. A
    // "now" that is not a string would throw, and runAll would end the process with code 5.
    const auto entry = proxies.find(name.toStdString());
    if (entry == proxies.end() || !entry->is_object() || !entry->contains("now")) {
        co_return QString();
    }
    co_return QString::fromStdString((*entry)["now"].get<std::string>());
}

// The texts shown to the user so far, as the reason in a step's failure line; empty when nothing
// was shown.
QString failures(const test::RecordingGlobalState &global)
{
    return global.shownTexts().join(QStringLiteral(" | "));
}

// Starts the core, then initialises the application state, then marks the start-up as done. The
// later steps rely on that order: they need a connected core.
QCoro::Task<void> stepStart(Run *run)
{
    ProviderContainer *const container = run->container;
    co_await container->notifier(coreActionProvider).startCore();
    if (container->read(coreStatusProvider) != CoreStatus::connected) {
        fail(1, QStringLiteral("start"), QStringLiteral("core not connected: ") + failures(*run->global));
    }
    // A connected status alone does not prove that a process of our own is behind it. get_if gives
    // null when the lifecycle is in any other state, and the pid can be read only from the running
    // one.
    const auto *running = std::get_if<DesktopCoreRunning>(&run->service->lifecycle().state());
    if (running == nullptr) {
        fail(1, QStringLiteral("start"), QStringLiteral("no core process"));
    }
    // Printed before the initialisation, so that the parent can still end the core if anything
    // after this point fails.
    say(QStringLiteral("core %1").arg(running->session.pid()));
    co_await container->notifier(setupActionProvider).initStatus();
    // What the start-up does once its steps are done.
    container->notifier(initProvider).set(true);
    // Nothing is taken from initStatus itself, so the recorded failures are what tells whether it
    // went well.
    if (!run->global->failures.isEmpty()) {
        fail(1, QStringLiteral("start"), failures(*run->global));
    }
    say(QStringLiteral("step 1 start: ok connected, initialised, no profile applied"));
}

// Saves the profile file, puts the profile in the list, waits until it is the current one, has it
// applied and then asks the core. Applying before the profile is current would set the core up
// without it.
QCoro::Task<void> stepProfile(Run *run)
{
    ProviderContainer *const container = run->container;
    CoreController *const controller = run->controller;
    Profile profile = Profile::normal(QStringLiteral("Local"));
    // The controller is captured as a plain pointer, which stays valid while the save is suspended
    // because main's objects are not deleted during the run.
    ProfileValidator validate = [controller](QString path, QString key) {
        return controller->validateProfile(std::move(path), std::move(key));
    };
    // Caught here and not left to runAll, so a rejected or unwritable profile is reported as step
    // 2 with code 12 and not as the general code 5.
    try {
        QCoro::Task<Profile> saving
            = ProfileExtension::saveFile(profile, localProfile(), std::move(validate), *run->paths);
        // From here on the profile that saveFile hands back is the one in use; its id names the
        // profile for the rest of the run.
        profile = co_await std::move(saving);
    } catch (const std::exception &error) {
        fail(2, QStringLiteral("profile"), QStringLiteral("saveFile: ") + QString::fromUtf8(error.what()));
    }
    run->profileId = profile.id;
    // The test reads this line to find the stored row and the file profiles/<id>.yaml.
    say(QStringLiteral("profile %1").arg(profile.id));
    // There is nothing to await here, so the effect is watched through currentProfileIdProvider
    // below.
    container->notifier(profilesActionProvider).putProfile(profile);
    const std::int64_t id = profile.id;
    // Named before the await: g++ 12 destroys a capturing lambda temporary
    // inside a co_await expression twice.
    std::function<bool()> condition1
        = [container, id] { return container->read(currentProfileIdProvider) == std::optional<std::int64_t>(id); };
    QCoro::Task<bool> waiting1 = eventually(std::move(condition1));
    const bool current = co_await std::move(waiting1);
    if (!current) {
        fail(2, QStringLiteral("profile"), QStringLiteral("the profile did not become current"));
    }
    // As the core manager does after a profile switch.
    const bool applied = co_await container->notifier(setupActionProvider).fullSetup();
    // Either sign is enough to fail: a setup that reports false, or one that reports true but left
    // a failure on the recorder.
    if (!applied || !run->global->failures.isEmpty()) {
        fail(2, QStringLiteral("profile"), QStringLiteral("not applied: ") + failures(*run->global));
    }
    // Which member is chosen does not matter yet. A non-empty name shows that the core has loaded
    // the group from this profile.
    QCoro::Task<QString> asking = coreSelection(run, QStringLiteral("Proxy"));
    const QString now = co_await std::move(asking);
    if (now.isEmpty()) {
        fail(2, QStringLiteral("profile"), QStringLiteral("the core has no group Proxy"));
    }
    say(QStringLiteral("step 2 profile: ok applied, the core's Proxy is on %1").arg(now));
}

// Turns the connection on and waits for two separate signs: the application calls itself started,
// and the mixed port really takes connections. Step 6 sends its request through that port, so the
// first sign alone would not do.
QCoro::Task<void> stepConnect(Run *run)
{
    ProviderContainer *const container = run->container;
    // A toggle, not a start: it connects only because the run is stopped at this point. Step 7
    // makes the same call to disconnect.
    container->notifier(commonActionProvider).toggleRunning();
    std::function<bool()> condition2 = [container] { return container->read(isStartProvider); };
    QCoro::Task<bool> waiting2 = eventually(std::move(condition2));
    const bool started = co_await std::move(waiting2);
    bool listening = false;
    // Skipped when the start was not seen. A refused probe ends quickly, so 100 attempts with 50
    // ms between them last about 5 seconds; probes that hang can add up to a second each.
    for (int attempt = 0; started && attempt < 100 && !listening; ++attempt) {
        listening = co_await accepting(run->mixedPort);
        if (!listening) {
            co_await QCoro::sleepFor(50ms);
        }
    }
    if (!started || !listening) {
        fail(3, QStringLiteral("connect"), QStringLiteral("not running: ") + failures(*run->global));
    }
    say(QStringLiteral("step 3 connect: ok running, mixed port %1 open").arg(run->mixedPort));
}

// Chooses another member of the group and checks the choice in two places: in the core at once,
// and in the stored profile after a wait.
QCoro::Task<void> stepChangeProxy(Run *run)
{
    ProviderContainer *const container = run->container;
    // Read from the application's state, which the setup in step 2 must have filled; the core is
    // asked separately below.
    const std::optional<Group> group = groupNamed(container->read(groupsProvider), QStringLiteral("Proxy"));
    if (!group || group->all.size() != 3) {
        fail(4, QStringLiteral("change proxy"), QStringLiteral("the group Proxy is not stored with its 3 members"));
    }
    // Another member than the one the core runs now.
    const QString groupName = QStringLiteral("Proxy");
    QCoro::Task<QString> askingBefore = coreSelection(run, groupName);
    const QString before = co_await std::move(askingBefore);
    QString target;
    for (const Proxy &member : group->all) {
        // The empty check keeps the first match. With the core on Alpha the target is Beta; with
        // the core on Beta or Gamma it would be Alpha. Choosing the current member would prove
        // nothing, as the check below would pass without any change.
        if (member.name != before && target.isEmpty()) {
            target = member.name;
        }
    }
    QCoro::Task<void> changing = container->notifier(proxiesActionProvider).changeProxy(groupName, target);
    co_await std::move(changing);
    QCoro::Task<QString> askingAfter = coreSelection(run, groupName);
    const QString now = co_await std::move(askingAfter);
    // Compared with the core's own answer after the change has been awaited, so there is no
    // further wait here.
    if (now != target) {
        fail(4, QStringLiteral("change proxy"),
            QStringLiteral("the core is on %1, not %2: ").arg(now, target) + failures(*run->global));
    }
    const std::int64_t id = run->profileId;
    const QString chosen = target;
    // The id and the name are copied into the condition. The profile must hold the exact pair, for
    // example Proxy with Beta; a profile that is not in the list counts as not stored yet, and the
    // wait goes on.
    std::function<bool()> condition3 = [container, id, chosen] {
        for (const Profile &profile : container->read(profilesProvider)) {
            if (profile.id == id) {
                return profile.selectedMap.contains(std::pair<QString, QString>(QStringLiteral("Proxy"), chosen));
            }
        }
        return false;
    };
    QCoro::Task<bool> waiting3 = eventually(std::move(condition3));
    const bool stored = co_await std::move(waiting3);
    if (!stored) {
        fail(4, QStringLiteral("change proxy"), QStringLiteral("the choice is not in the profile"));
    }
    say(QStringLiteral("step 4 change proxy: ok the core's Proxy is on %1").arg(now));
    // A line of its own, so the test can compare the bare name with the stored choice without
    // taking the sentence above apart.
    say(QStringLiteral("selected %1").arg(now));
}

// Starts the tests for every group in the state and waits for the results to settle. Settled means
// two things: no test is pending any more, and each of the three members has a delay above zero.
QCoro::Task<void> stepDelayTests(Run *run)
{
    ProviderContainer *const container = run->container;
    const QList<Group> groups = container->read(groupsProvider);
    QCoro::Task<void> testing = container->notifier(proxiesActionProvider).delayTestGroups(groups);
    co_await std::move(testing);
    // Delays are kept per test URL, so they must be looked up under the same URL that startUp put
    // into the settings.
    const QString testUrl = container->read(appSettingProvider).testUrl;
    const QStringList members{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")};
    std::function<bool()> condition4 = [container, testUrl, members] {
        if (!container->read(pendingDelayTestsProvider).isEmpty()) {
            return false;
        }
        // A URL without results yet gives an empty map, so the members count as missing and the
        // wait goes on.
        const auto delays = container->read(delayDataSourceProvider).value(testUrl);
        for (const QString &member : members) {
            const std::optional<std::int64_t> delay = delays.value(member);
            // No delay, zero and negative values all count as not measured.
            if (!delay || *delay <= 0) {
                return false;
            }
        }
        return true;
    };
    QCoro::Task<bool> waiting4 = eventually(std::move(condition4));
    const bool settled = co_await std::move(waiting4);
    // Read again for the report, so that both the success line and the failure line show the
    // latest values, for example "Alpha=12 Beta=none".
    const auto delays = container->read(delayDataSourceProvider).value(testUrl);
    QStringList seen;
    for (const QString &member : members) {
        const std::optional<std::int64_t> delay = delays.value(member);
        seen.append(member + QLatin1Char('=') + (delay ? QString::number(*delay) : QStringLiteral("none")));
    }
    if (!settled) {
        fail(5, QStringLiteral("delay tests"),
            seen.join(QLatin1Char(' '))
                + QStringLiteral(", phases left %1").arg(container->read(pendingDelayTestsProvider).size()));
    }
    say(QStringLiteral("step 5 delay tests: ok ") + seen.join(QLatin1Char(' ')) + QStringLiteral(", no phase left"));
}

// Fetches one mebibyte from the local server through the core's mixed port, then waits until the
// core's counter shows it.
QCoro::Task<void> stepTraffic(Run *run)
{
    ProviderContainer *const container = run->container;
    QNetworkAccessManager network;
    // Without the explicit proxy the request could go straight to the server: the body would
    // arrive, but the core would have relayed nothing and the total would not grow.
    network.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), run->mixedPort));
    QNetworkReply *const reply = network.get(QNetworkRequest(QUrl(run->server->url(QStringLiteral("/mebibyte")))));
    std::function<bool()> condition5 = [reply] { return reply->isFinished(); };
    QCoro::Task<bool> waiting5 = eventually(std::move(condition5));
    // The result of the wait is not needed: a reply that is unfinished, cut short or failed does
    // not have the full size and is caught below.
    co_await std::move(waiting5);
    const qsizetype received = reply->readAll().size();
    // Deleted while its manager still exists; the body has been counted by then.
    delete reply;
    if (received != kTrafficBytes) {
        fail(6, QStringLiteral("traffic"), QStringLiteral("received %1 bytes").arg(received));
    }
    // A poll of the run-time ticker may be under way (a second poll then ends
    // at once), and the core counts what it relays as it goes: poll until the
    // transfer shows, as the screen would within a few ticks.
    Traffic total = container->read(totalTrafficProvider);
    // At most 100 polls with 100 ms between them, so about ten seconds. The check is for at least
    // 1048576, as the counter may hold other relayed bytes too.
    for (int turn = 0; turn < 100 && total.down < kTrafficBytes; ++turn) {
        QCoro::Task<void> polling = container->notifier(commonActionProvider).updateTraffic();
        co_await std::move(polling);
        total = container->read(totalTrafficProvider);
        if (total.down < kTrafficBytes) {
            co_await QCoro::sleepFor(100ms);
        }
    }
    if (total.down < kTrafficBytes) {
        fail(6, QStringLiteral("traffic"), QStringLiteral("total down %1").arg(total.down));
    }
    // Fixed notation without decimals, so the total reads 1048576 and not 1.04858e+06.
    say(QStringLiteral("step 6 traffic: ok total up %1 down %2").arg(total.up, 0, 'f', 0).arg(total.down, 0, 'f', 0));
}

// Toggles the run off and waits for the state to be cleared. The zero totals mean something here
// because step 6 left the downloaded total at one mebibyte or more.
QCoro::Task<void> stepDisconnect(Run *run)
{
    ProviderContainer *const container = run->container;
    container->notifier(commonActionProvider).toggleRunning();
    // The run time must be absent and both totals zero in the same look; one of them alone may
    // change first.
    std::function<bool()> condition6 = [container] {
        const Traffic total = container->read(totalTrafficProvider);
        return !container->read(runTimeProvider) && total.up == 0 && total.down == 0;
    };
    QCoro::Task<bool> waiting6 = eventually(std::move(condition6));
    const bool stopped = co_await std::move(waiting6);
    if (!stopped) {
        fail(7, QStringLiteral("disconnect"), QStringLiteral("still running: ") + failures(*run->global));
    }
    say(QStringLiteral("step 7 disconnect: ok totals 0/0, run time none"));
}

// The order is fixed, as each step builds on the state the earlier ones left. A failing step ends
// the process itself, so the next one can count on its result. Exceptions that no step caught end
// here with code 5.
QCoro::Task<void> runAll(Run *run)
{
    try {
        co_await stepStart(run);
        co_await stepProfile(run);
        co_await stepConnect(run);
        co_await stepChangeProxy(run);
        co_await stepDelayTests(run);
        co_await stepTraffic(run);
        co_await stepDisconnect(run);
        // Says "starting" and not "ok", because no line can follow a successful exit; code 0 is
        // the sign that it worked.
        say(QStringLiteral("step 8 exit: starting"));
        co_await run->container->notifier(systemActionProvider).handleExit();
    } catch (const std::exception &error) {
        say(QStringLiteral("error ") + QString::fromUtf8(error.what()));
        std::_Exit(5);
    }
    // The exit must have ended the process.
    say(QStringLiteral("error the exit returned"));
    // A code of its own, so an exit that comes back is not mistaken for a failed step or for
    // success.
    std::_Exit(4);
}

// Migrates the settings, adapts them to this machine, builds the container from the seeds and then
// hands over to the steps. Errors up to that point end the process with code 6.
QCoro::Task<void> startUp(Run *run)
{
    try {
        // The settings as the start-up reads them: migrated from what is
        // stored (nothing, in an empty home) and saved back.
        Database *const database = run->database;
        // The store and the migration are locals of this coroutine and stay alive across the
        // await, as the migration works through the store.
        AppMigrationStore store(*run->preferences, [database](MigrationData data) -> QCoro::Task<void> {
            return restoreMigrationData(*database, std::move(data));
        });
        const QString home = run->home;
        Migration migration(store, [home]() -> QCoro::Task<QString> { co_return home; });
        Config config = co_await migration.run();
        // What a user of this machine would set: a mixed port that is free
        // here, and a test URL the local server answers.
        config.patchClashConfig.mixedPort = run->mixedPort;
        // The path must end in /generate_204: the server answers anything else with the mebibyte.
        config.appSettingProps.testUrl = run->server->url(QStringLiteral("/generate_204"));

        const AppState state;
        // The whole list must be complete before the container is made from it: state seeds first,
        // then the config seeds, then the services and the fakes.
        std::vector<BuildOverride> overrides = buildAppStateOverrides(state);
        for (BuildOverride &seed : buildConfigOverrides(config)) {
            overrides.push_back(std::move(seed));
        }
        overrides.push_back(coreHandlerProvider.overrideWithBuild(run->controller));
        overrides.push_back(appPathProvider.overrideWithBuild(run->paths));
        overrides.push_back(preferencesProvider.overrideWithBuild(run->preferences));
        overrides.push_back(profileDatabaseProvider.overrideWithBuild(run->database));
        // The casts pass each fake under the interface type from the seams, so the actions work
        // with it as with the real one.
        overrides.push_back(globalStateProvider.overrideWithBuild(static_cast<GlobalState *>(run->global)));
        overrides.push_back(windowProvider.overrideWithBuild(static_cast<Window *>(new test::FakeWindow)));
        overrides.push_back(appTrayProvider.overrideWithBuild(static_cast<AppTray *>(new test::FakeAppTray)));
        overrides.push_back(systemProvider.overrideWithBuild(static_cast<System *>(new test::FakeSystem)));
        overrides.push_back(systemDnsCoordinatorProvider.overrideWithBuild(
            static_cast<SystemDnsCoordinator *>(new test::FakeSystemDnsCoordinator)));
        run->container = new ProviderContainer(overrides);
        // The two need each other: the container is built with the global state among its
        // overrides, so the way back can be set only now, and it must be set before the first
        // action runs.
        run->global->container = run->container;
        // Attached before the first step, so that the changes the steps make to the config are
        // seen from the beginning.
        run->subscriptions.push_back(listenConfigForSaving(*run->container));
        // The callback has nothing to do; the subscription keeps the profile list listened to
        // throughout the run.
        run->subscriptions.push_back(run->container->listen(profilesProvider, [](const QList<Profile> &) {}));
    } catch (const std::exception &error) {
        say(QStringLiteral("error start-up: ") + QString::fromUtf8(error.what()));
        std::_Exit(6);
    }
    // Outside the try block: runAll handles its own exceptions and ends the process, so code 6
    // stays reserved for the start-up.
    co_await runAll(run);
}

} // namespace

// Creates the services in the order they depend on each other, then enters the event loop and lets
// startUp do the rest. Codes 2 and 3 come from here: wrong arguments, and a loop that ended
// without the exit step.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // Checked after the application object exists, because Qt removes the options it knows from
    // argc and argv. What remains must be the program, the home and the core path.
    if (argc != 3) {
        std::fprintf(stderr, "usage: headless_run <home> <core path>\n");
        return 2;
    }
    auto *run = new Run;
    run->home = QString::fromLocal8Bit(argv[1]);
    const QString home = run->home;
    run->mixedPort = tovrin::test::freeLoopbackPort();
    // The two functions give the home and the folder for temporary files, which the test expects
    // to be empty after the run.
    run->paths = new AppPath([home]() -> QCoro::Task<QString> { co_return home; },
        [home]() -> QCoro::Task<QString> { co_return home + QStringLiteral("/tmp"); });
    CoreServiceOptions options;
    options.socketPath = home + QStringLiteral("/core.sock");
    options.corePath = QString::fromLocal8Bit(argv[2]);
    options.spillDirectory = [home]() -> QCoro::Task<QString> { co_return home + QStringLiteral("/responses"); };
    run->service = new CoreService(options);
    // Takes the service and the paths by reference, so both must exist first and live as long as
    // the controller.
    run->controller = new CoreController(*run->service, *run->paths);
    // One store, shared by the preferences and the database below.
    auto secrets = std::make_shared<MemorySecretStore>();
    run->preferences = new Preferences(
        [home]() { return Preferences::openIniFile(home + QStringLiteral("/") + AppPath::kPreferencesFileName); },
        secrets);
    run->database = new Database(
        [home]() -> QCoro::Task<QString> { co_return home + QStringLiteral("/") + AppPath::kDatabaseFileName; },
        secrets);
    run->global = new test::RecordingGlobalState;
    // The test URL answers a little late, as a real one does, so every
    // delay is above zero; anything else gets one mebibyte.
    run->server = new test::LocalHttpServer([](const test::SeenRequest &request) {
        if (request.target.endsWith("/generate_204")) {
            return test::CannedReply{test::httpResponse(204, QByteArray()), 5};
        }
        return test::CannedReply{test::httpResponse(200, QByteArray(kTrafficBytes, 'x'))};
    });
    say(QStringLiteral("server %1").arg(run->server->port()));

    // Starts once the loop is running, which the awaits in it depend on. The returned task is
    // dropped on purpose of this call form: a QCoro task starts at once and goes on without its
    // handle.
    QTimer::singleShot(0, [run] { startUp(run); });
    app.exec();
    // Reached only when the loop was quit while the process lived on; a proper exit ends the
    // process before this.
    return 3;
}
