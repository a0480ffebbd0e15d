/*
 * Exercises provider state from its first build to its disposal. The providers are constants that
 * act as keys, while the state lives in a ProviderContainer, so a test makes its own container and
 * starts fresh. A write goes through container.notifier(); derived providers that are listened to
 * rebuild if something they watch changed, and listeners hear the result if it differs from the
 * last. Disposal and asynchronous loads need the event loop, so tests call settle() or spin before
 * checking them. Objects captured by reference are declared before the container, so that they
 * outlive it.
 */
#include "state/provider_container.h"
#include "state/provider_future.h"

#include "support/log_capture.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTimer>
#include <QPromise>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

// The defaulted equality decides whether a write counts as a change: a Window with the same three
// fields notifies nobody.
struct Window {
    int width = 0;
    int height = 0;
    QString title;
    bool operator==(const Window &) const = default;
};

class WindowState : public Notifier<Window> {
public:
    Window build() override
    {
        // Counts how often the initial state was made, to show that writes change the state
        // without building it again.
        ++builds;
        return Window{100, 50, QStringLiteral("main")};
    }
    void setWidth(int width)
    {
        // The function gets a copy of the present state and returns the next one, so height and
        // title carry over unchanged.
        update([width](Window window) {
            window.width = width;
            return window;
        });
    }
    int builds = 0;
};

class Counter : public Notifier<int> {
public:
    int build() override { return 0; }
    // Reads the present state and writes the sum, so a negative step lowers the counter; the
    // failing-build test uses that to recover.
    void add(int by = 1) { setState(state() + by); }
};

// Turns the event loop once, which is when auto-dispose state goes.
void settle()
{
    // The second pass gives a turn to events that were queued while the first was handling its
    // own.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

const NotifierProvider<WindowState> windowProvider(QStringLiteral("windowProvider"));
const NotifierProvider<Counter> counterProvider(QStringLiteral("counterProvider"));
const NotifierProvider<Counter> disposableCounterProvider(
    QStringLiteral("disposableCounterProvider"), ProviderLifetime::autoDispose);

} // namespace

TEST(ProviderContainer, BuildsLazilyOnceAndReadsTheNotifierState)
{
    ProviderContainer container;
    // Asking whether state exists must not create it; the read on the next line does.
    EXPECT_FALSE(container.exists(windowProvider));
    EXPECT_EQ(container.read(windowProvider).title, QStringLiteral("main"));
    container.notifier(windowProvider).setWidth(640);
    EXPECT_EQ(container.read(windowProvider).width, 640);
    // Still 1 after two reads and a write, so neither a read nor setWidth ran build() again.
    EXPECT_EQ(container.notifier(windowProvider).builds, 1);
}

TEST(ProviderContainer, AnEqualUpdateNotifiesNobody)
{
    ProviderContainer container;
    int calls = 0;
    // The subscription is kept in a variable because it ends when it is destroyed.
    auto subscription = container.listen(windowProvider, [&](const Window &) { ++calls; });
    container.notifier(windowProvider).setWidth(100); // the width it already has
    EXPECT_EQ(calls, 0);
    // One more than the present 100 is a real change, which shows that the listener was connected
    // all along and the silence before came from equality.
    container.notifier(windowProvider).setWidth(101);
    EXPECT_EQ(calls, 1);
}

TEST(ProviderContainer, ListenersGetThePreviousValueAndMayFireImmediately)
{
    ProviderContainer container;
    // The previous value is optional because an immediate call has none. The calls expected are
    // nothing to 0 on listening, then 0 to 2, then 2 to 5.
    std::vector<std::pair<std::optional<int>, int>> seen;
    ListenOptions options;
    options.fireImmediately = true;
    auto subscription = container.listen(
        counterProvider,
        [&](const std::optional<int> &previous, const int &next) { seen.emplace_back(previous, next); }, options);
    container.notifier(counterProvider).add(2);
    container.notifier(counterProvider).add(3);
    const std::vector<std::pair<std::optional<int>, int>> expected{{std::nullopt, 0}, {0, 2}, {2, 5}};
    EXPECT_EQ(seen, expected);
    subscription.close();
    // This takes the counter to 6, but the closed subscription must leave the list at three
    // entries.
    container.notifier(counterProvider).add();
    EXPECT_EQ(seen.size(), 3u);
}

TEST(ProviderContainer, ASelectionIsNotToldWhenAnotherFieldChanges)
{
    ProviderContainer container;
    std::vector<int> widths;
    // The listener is attached to the width alone. The first two writes change height and title
    // with the width still 100, so only the later 300 arrives.
    auto subscription = container.listen(windowProvider.select([](const Window &w) { return w.width; }),
        [&](const int &width) { widths.push_back(width); });
    auto &notifier = container.notifier(windowProvider);
    notifier.setState(Window{100, 80, QStringLiteral("main")});
    notifier.setState(Window{100, 80, QStringLiteral("other")});
    notifier.setWidth(300);
    EXPECT_EQ(widths, std::vector<int>{300});
}

TEST(ProviderContainer, ADerivedProviderWatchingASelectionIsNotRebuiltForOtherFields)
{
    int builds = 0;
    const Provider<QString> label(QStringLiteral("label"), [&](Ref &ref) {
        ++builds;
        return ref.watch(windowProvider.select([](const Window &w) { return w.title; })).toUpper();
    });
    ProviderContainer container;
    // The listener does nothing, but it keeps the label observed. Without it a change would wait
    // for the next read, and the build counts below would not show what the selection filters out.
    auto subscription = container.listen(label, [](const QString &) {});
    container.notifier(windowProvider).setWidth(5);
    container.notifier(windowProvider).setWidth(6);
    EXPECT_EQ(builds, 1);
    // The width stays 6 and the title changes, so this is the write that must cause the second
    // build.
    container.notifier(windowProvider).setState(Window{6, 50, QStringLiteral("next")});
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(container.read(label), QStringLiteral("NEXT"));
}

TEST(ProviderContainer, ADiamondRecomputesOncePerChangeWithoutGlitches)
{
    // counter -> doubled, squared -> sum: sum must only ever see doubled and
    // squared of the same counter value.
    std::vector<std::pair<int, int>> sumInputs;
    const Provider<int> doubled(QStringLiteral("doubled"), [](Ref &ref) { return ref.watch(counterProvider) * 2; });
    const Provider<int> squared(QStringLiteral("squared"), [](Ref &ref) {
        const int value = ref.watch(counterProvider);
        return value * value;
    });
    // Records the pair it sees on each build. For counter 1 that is 2 and 1, sum 3; for counter 3
    // it is 6 and 9, sum 15. A build between the two updates would leave a mixed pair such as 2
    // and 0.
    const Provider<int> sum(QStringLiteral("sum"), [&](Ref &ref) {
        const int a = ref.watch(doubled);
        const int b = ref.watch(squared);
        sumInputs.emplace_back(a, b);
        return a + b;
    });
    ProviderContainer container;
    std::vector<int> notified;
    auto subscription = container.listen(sum, [&](const int &value) { notified.push_back(value); });
    container.notifier(counterProvider).add(1);
    container.notifier(counterProvider).add(2);
    const std::vector<std::pair<int, int>> expectedInputs{{0, 0}, {2, 1}, {6, 9}};
    EXPECT_EQ(sumInputs, expectedInputs);
    // The first sum, 0, is missing because a plain listen does not report the value that is
    // already there.
    EXPECT_EQ(notified, (std::vector<int>{3, 15}));
}

TEST(ProviderContainer, AnUnchangedDerivedValueStopsThePropagation)
{
    int parityBuilds = 0;
    int labelBuilds = 0;
    const Provider<bool> isEven(QStringLiteral("isEven"), [&](Ref &ref) {
        ++parityBuilds;
        return ref.watch(counterProvider) % 2 == 0;
    });
    const Provider<QString> parityLabel(QStringLiteral("parityLabel"), [&](Ref &ref) {
        ++labelBuilds;
        return ref.watch(isEven) ? QStringLiteral("even") : QStringLiteral("odd");
    });
    ProviderContainer container;
    EXPECT_EQ(container.buildCount(isEven), 0u); // no state yet
    auto subscription = container.listen(parityLabel, [](const QString &) {});
    // The counter goes from 0 to 2, so isEven must run again to find out that its answer is still
    // true. That equal answer stops the change before it reaches the label.
    container.notifier(counterProvider).add(2); // still even
    EXPECT_EQ(parityBuilds, 2);
    EXPECT_EQ(labelBuilds, 1);
    // The container counts the same builds, equal results included.
    EXPECT_EQ(container.buildCount(isEven), 2u);
    EXPECT_EQ(container.buildCount(parityLabel), 1u);
    // Now the counter is 3, the answer flips to false and the label has to be built a second time.
    container.notifier(counterProvider).add(1);
    EXPECT_EQ(labelBuilds, 2);
    EXPECT_EQ(container.read(parityLabel), QStringLiteral("odd"));
}

TEST(ProviderContainer, ADerivedProviderDropsWhatItNoLongerWatches)
{
    const NotifierProvider<Counter> switchProvider(QStringLiteral("switchProvider"));
    int builds = 0;
    const Provider<int> chosen(QStringLiteral("chosen"), [&](Ref &ref) {
        ++builds;
        // What is watched is found anew on each build. Once the switch is 1 the counter branch is
        // not reached, so the dependency on the counter from the first build has to go.
        return ref.watch(switchProvider) == 0 ? ref.watch(counterProvider) : -1;
    });
    ProviderContainer container;
    auto subscription = container.listen(chosen, [](const int &) {});
    container.notifier(switchProvider).add();
    EXPECT_EQ(builds, 2);
    container.notifier(counterProvider).add(); // no longer watched
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(container.read(chosen), -1);
}

TEST(ProviderContainer, AnUnobservedDerivedProviderWaitsForItsNextRead)
{
    int builds = 0;
    const Provider<int> doubled(QStringLiteral("doubled"), [&](Ref &ref) {
        ++builds;
        return ref.watch(counterProvider) * 2;
    });
    ProviderContainer container;
    EXPECT_EQ(container.read(doubled), 0);
    // With no listener, the two writes leave the derived value out of date without building it.
    // The next read builds once, from the counter's final value 2, and gives 4.
    container.notifier(counterProvider).add();
    container.notifier(counterProvider).add();
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(container.read(doubled), 4);
    EXPECT_EQ(builds, 2);
}

TEST(ProviderContainer, AnOverrideSeedsTheBuildAndKeepsTheNotifierMethods)
{
    // The seed stands in for the result of build(), while the notifier is still a Counter, so
    // add() works on it: 40 + 2 = 42.
    ProviderContainer container({counterProvider.overrideWithBuild(40)});
    EXPECT_EQ(container.read(counterProvider), 40);
    container.notifier(counterProvider).add(2);
    EXPECT_EQ(container.read(counterProvider), 42);

    const Provider<QString> name(QStringLiteral("name"), [](Ref &) { return QStringLiteral("built"); });
    // An override works on a plain derived provider as well: its function would return "built",
    // but the read gives the seed.
    ProviderContainer seeded({name.overrideWithBuild(QStringLiteral("seeded"))});
    EXPECT_EQ(seeded.read(name), QStringLiteral("seeded"));
}

TEST(ProviderContainer, AnAutoDisposeProviderGoesWithItsLastListenerAndRestartsFromItsSeed)
{
    ProviderContainer container({disposableCounterProvider.overrideWithBuild(7)});
    auto first = container.listen(disposableCounterProvider, [](const int &) {});
    auto second = container.listen(disposableCounterProvider, [](const int &) {});
    container.notifier(disposableCounterProvider).add(5);
    first.close();
    // One listener is still open here, so the state must survive the event loop and keep 7 + 5 =
    // 12.
    settle();
    EXPECT_TRUE(container.exists(disposableCounterProvider));
    EXPECT_EQ(container.read(disposableCounterProvider), 12);
    second.close();
    settle();
    EXPECT_FALSE(container.exists(disposableCounterProvider));
    // The read makes new state, and it starts from the override's 7, not from the 12 that was
    // disposed.
    EXPECT_EQ(container.read(disposableCounterProvider), 7);
}

TEST(ProviderContainer, AnAutoDisposeProviderLivesWhileWatchedAndRunsItsDisposeCallbacks)
{
    int disposed = 0;
    const Provider<int> source(
        QStringLiteral("source"),
        [&](Ref &ref) {
            // Registered during the build and run when this state goes, which the final count
            // shows to happen once.
            ref.onDispose([&] { ++disposed; });
            return 3;
        },
        ProviderLifetime::autoDispose);
    const Provider<int> user(
        QStringLiteral("user"), [&](Ref &ref) { return ref.watch(source) + 1; }, ProviderLifetime::autoDispose);
    ProviderContainer container;
    auto subscription = container.listen(user, [](const int &) {});
    // Nothing listens to `source` directly; being watched by `user` must be enough to keep it
    // through the event loop.
    settle();
    EXPECT_TRUE(container.exists(source));
    subscription.close();
    // With the last listener gone `user` is disposed, which takes the last watcher from `source`,
    // so both must be gone after this.
    settle();
    EXPECT_FALSE(container.exists(user));
    EXPECT_FALSE(container.exists(source));
    EXPECT_EQ(disposed, 1);
}

TEST(ProviderContainer, AKeepAliveProviderStaysWithoutListeners)
{
    ProviderContainer container;
    auto subscription = container.listen(counterProvider, [](const int &) {});
    container.notifier(counterProvider).add();
    subscription.close();
    settle();
    // The provider was made without a lifetime argument and is kept alive by default, so it still
    // holds 1 and not a rebuilt 0.
    EXPECT_EQ(container.read(counterProvider), 1);
}

namespace {

// The family passes its argument to this constructor, so a member's first state can depend on it:
// "on" starts as true, other tags as false.
class Flag : public Notifier<bool> {
public:
    explicit Flag(const QString &tag)
        : tag_(tag)
    {
    }
    bool build() override { return tag_ == QStringLiteral("on"); }
    void set(bool value) { setState(value); }

private:
    QString tag_;
};

// Each call with an argument gives a member of its own, printed with the argument in brackets, as
// in flagProvider(profiles).
const NotifierProviderFamily<QString, Flag> flagProvider(QStringLiteral("flagProvider"));
// The appended print style puts the argument straight after the name, so member 7 prints as
// schemeProvider7.
const ProviderFamily<int, QString> schemeProvider(
    QStringLiteral("schemeProvider"), [](Ref &, const int &seed) { return QString::number(seed * 2); },
    ProviderLifetime::keepAlive, FamilyPrint::appended);

} // namespace

TEST(ProviderFamily, MembersWithEqualArgumentsAreTheSameMember)
{
    const auto a = flagProvider(QStringLiteral("x"));
    const auto b = flagProvider(QStringLiteral("x"));
    const auto c = flagProvider(QStringLiteral("y"));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_EQ(a.hash(), b.hash());
    // The hash of a member is that of its argument alone, so it is the same value the argument
    // would have as a key by itself.
    EXPECT_EQ(a.hash(), std::hash<QString>{}(QStringLiteral("x")));

    ProviderContainer container;
    // Written through one member object and read through another made separately: equal arguments
    // must lead to the same state.
    container.notifier(a).set(true);
    EXPECT_TRUE(container.read(b));
    EXPECT_FALSE(container.read(c));
    EXPECT_TRUE(container.read(flagProvider(QStringLiteral("on"))));
}

TEST(ProviderFamily, MembersAndFamiliesPrintAsTheirProviderName)
{
    const struct {
        QString printed;
        QString expected;
    } cases[] = {
        {flagProvider(QStringLiteral("profiles")).toString(), QStringLiteral("flagProvider(profiles)")},
        {schemeProvider(7).toString(), QStringLiteral("schemeProvider7")},
        {flagProvider.toString(), QStringLiteral("flagProvider")},
        {counterProvider.toString(), QStringLiteral("counterProvider")},
    };
    for (const auto &entry : cases) {
        EXPECT_EQ(entry.printed, entry.expected);
    }
    ProviderContainer container;
    EXPECT_EQ(container.read(schemeProvider(21)), QStringLiteral("42"));
}

TEST(ProviderFamily, AMemberCanBeOverridden)
{
    // The override is tied to one argument. Member z is built normally and is false, because its
    // tag is not "on".
    ProviderContainer container({flagProvider(QStringLiteral("x")).overrideWithBuild(true)});
    EXPECT_TRUE(container.read(flagProvider(QStringLiteral("x"))));
    EXPECT_FALSE(container.read(flagProvider(QStringLiteral("z"))));
}

TEST(ProviderContainer, AFailingBuildIsRethrownOnReadAndToldToErrorListeners)
{
    const Provider<int> failing(QStringLiteral("failing"), [](Ref &ref) -> int {
        // At 0 the build gives 1, after the first add it throws, and after add(-1) it works again.
        // The error must not stick, so the last read returns 1.
        if (ref.watch(counterProvider) > 0) {
            throw std::runtime_error("boom");
        }
        return 1;
    });
    ProviderContainer container;
    int errors = 0;
    ListenOptions options;
    // The value listener is not given failures; they come through this callback, once for the one
    // failing rebuild.
    options.onError = [&](std::exception_ptr) { ++errors; };
    auto subscription = container.listen(
        failing, [](const int &) {}, options);
    container.notifier(counterProvider).add();
    EXPECT_EQ(errors, 1);
    EXPECT_THROW((void)container.read(failing), std::runtime_error);
    container.notifier(counterProvider).add(-1);
    EXPECT_EQ(container.read(failing), 1);
}

TEST(ProviderContainer, ACycleIsAnErrorNotACrash)
{
    // The two bodies refer to each other's provider, so they are filled in after both providers
    // exist. Static storage lets the lambdas name them without capturing.
    static std::function<int(Ref &)> pingBuild;
    static std::function<int(Ref &)> pongBuild;
    static const Provider<int> ping(QStringLiteral("ping"), [](Ref &ref) { return pingBuild(ref); });
    static const Provider<int> pong(QStringLiteral("pong"), [](Ref &ref) { return pongBuild(ref); });
    pingBuild = [](Ref &ref) { return ref.watch(pong) + 1; };
    pongBuild = [](Ref &ref) { return ref.watch(ping) + 1; };
    ProviderContainer container;
    // Reading ping builds pong, which asks for ping while ping is still being built. That has to
    // end in an exception and not in endless recursion.
    EXPECT_THROW((void)container.read(ping), std::logic_error);
}

TEST(ProviderContainer, ACycleMadeByALaterRebuildIsAnError)
{
    static std::function<int(Ref &)> lowerBuild;
    static const Provider<int> lower(QStringLiteral("lower"), [](Ref &ref) { return lowerBuild(ref); });
    static const Provider<int> upper(QStringLiteral("upper"), [](Ref &ref) { return ref.watch(lower) + 1; });
    // With the counter at 0 there is no cycle: lower is 0 and upper is 1. After the add, lower
    // watches upper, which already depends on lower, so the loop appears in a rebuild and not in
    // the first build.
    lowerBuild = [](Ref &ref) { return ref.watch(counterProvider) == 0 ? 0 : ref.watch(upper); };
    ProviderContainer container;
    int errors = 0;
    ListenOptions options;
    options.onError = [&](std::exception_ptr) { ++errors; };
    auto subscription = container.listen(
        upper, [](const int &) {}, options);
    container.notifier(counterProvider).add();
    EXPECT_EQ(errors, 1);
    EXPECT_THROW((void)container.read(upper), std::logic_error);
}

TEST(ProviderContainer, ASelfWatchingProviderFails)
{
    static std::function<int(Ref &)> build;
    static const Provider<int> self(QStringLiteral("self"), [](Ref &ref) { return build(ref); });
    // The shortest cycle: the provider asks for its own value while that value is still being
    // made.
    build = [](Ref &ref) { return ref.watch(self); };
    ProviderContainer container;
    EXPECT_THROW((void)container.read(self), std::logic_error);
}

TEST(ProviderContainer, AListenerMayCloseItselfWhileBeingNotified)
{
    ProviderContainer container;
    // Declared before the listener is made, so that the callback can reach its own subscription
    // and close it.
    ProviderSubscription first;
    int firstCalls = 0;
    int secondCalls = 0;
    first = container.listen(counterProvider, [&](const int &) {
        ++firstCalls;
        first.close();
    });
    // Registered after the listener that closes itself. It must hear both writes, so the removal
    // during the first round may not cause a listener to be skipped.
    auto second = container.listen(counterProvider, [&](const int &) { ++secondCalls; });
    container.notifier(counterProvider).add();
    container.notifier(counterProvider).add();
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 2);
}

TEST(ProviderContainer, AListenerThatWritesAnotherProviderSeesASettledGraph)
{
    const NotifierProvider<Counter> mirror(QStringLiteral("mirror"));
    const Provider<int> doubledMirror(QStringLiteral("doubledMirror"), [&](Ref &ref) { return ref.watch(mirror) * 2; });
    ProviderContainer container;
    std::vector<int> seen;
    // This listener writes to another provider while the counter's change is still being
    // delivered, so a second change starts inside the first.
    auto copy
        = container.listen(counterProvider, [&](const int &value) { container.notifier(mirror).setState(value); });
    auto watch = container.listen(doubledMirror, [&](const int &value) { seen.push_back(value); });
    container.notifier(counterProvider).add(3);
    container.notifier(counterProvider).add(1);
    // The counter goes to 3 and then 4, so the doubled mirror is heard as 6 and 8, once for each
    // write and with no stale value in between.
    EXPECT_EQ(seen, (std::vector<int>{6, 8}));
}

TEST(ProviderContainer, ASubscriptionMayOutliveItsContainer)
{
    ProviderSubscription subscription;
    {
        ProviderContainer container;
        subscription = container.listen(counterProvider, [](const int &) {});
        EXPECT_TRUE(subscription.active());
    }
    // Destroying the container ends the subscription, and closing it afterwards must do nothing.
    EXPECT_FALSE(subscription.active());
    subscription.close();
}

TEST(ProviderContainer, RefListenLastsAsLongAsTheElement)
{
    std::vector<int> heard;
    const Provider<int> listener(
        QStringLiteral("listener"),
        [&](Ref &ref) {
            // Unlike watch, this does not make the provider depend on the counter. The
            // subscription belongs to the provider's state and ends when that is disposed, so the
            // first add is heard as 1 and the second is not.
            ref.listen(counterProvider, [&](const int &value) { heard.push_back(value); });
            return 0;
        },
        ProviderLifetime::autoDispose);
    ProviderContainer container;
    auto subscription = container.listen(listener, [](const int &) {});
    container.notifier(counterProvider).add();
    subscription.close();
    settle();
    container.notifier(counterProvider).add();
    EXPECT_EQ(heard, std::vector<int>{1});
}

namespace {

// An async notifier whose loads are driven by the test.
class RemoteList : public AsyncNotifier<QStringList> {
public:
    QCoro::Task<QStringList> build() override
    {
        ++loads;
        // Read before the wait, so setting the flag affects loads that start later and not one
        // already on its way.
        const bool fail = failNext;
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        if (fail) {
            throw std::runtime_error("unreachable");
        }
        // The second entry is the load count, so a result tells which load it came from: the first
        // gives "a" and "1".
        co_return QStringList{QStringLiteral("a"), QString::number(loads)};
    }
    int loads = 0;
    bool failNext = false;
};

const AsyncNotifierProvider<RemoteList> remoteListProvider(QStringLiteral("remoteListProvider"));

// Gives up after 200 turns of about 5 ms without reporting it, so the caller has to check the
// outcome itself.
template <typename F> void waitUntil(F condition)
{
    for (int i = 0; i < 200 && !condition(); ++i) {
        test::spinFor(5ms);
    }
}

} // namespace

TEST(AsyncNotifier, LoadsThenKeepsThePreviousValueWhileLoadingAgainAndOnError)
{
    ProviderContainer container;
    std::vector<AsyncValue<QStringList>::Status> statuses;
    // The loading state that is there when listening begins is not reported, which is why the
    // expected list starts with data.
    auto subscription = container.listen(
        remoteListProvider, [&](const AsyncValue<QStringList> &value) { statuses.push_back(value.status()); });
    EXPECT_TRUE(container.read(remoteListProvider).isLoading());
    EXPECT_FALSE(container.read(remoteListProvider).hasValue());
    waitUntil([&] { return !container.read(remoteListProvider).isLoading(); });
    const QStringList first{QStringLiteral("a"), QStringLiteral("1")};
    EXPECT_EQ(container.read(remoteListProvider).requireValue(), first);

    // The flag is a member of the notifier, so this relies on the rebuild after invalidate() using
    // the same notifier object.
    container.notifier(remoteListProvider).failNext = true;
    container.invalidate(remoteListProvider);
    const auto reloading = container.read(remoteListProvider);
    EXPECT_TRUE(reloading.isLoading());
    // The reload keeps the last list available next to the loading status, so a screen can go on
    // showing it.
    EXPECT_EQ(reloading.value(), first);
    waitUntil([&] { return !container.read(remoteListProvider).isLoading(); });
    const auto failed = container.read(remoteListProvider);
    EXPECT_TRUE(failed.hasError());
    EXPECT_EQ(failed.value(), first);
    // After a failure value() still gives the old list, while requireValue() throws the error of
    // the load.
    EXPECT_THROW((void)failed.requireValue(), std::runtime_error);

    // Sets data directly, without a load, and clears the error; this is the last status in the
    // expected list.
    container.notifier(remoteListProvider).setValue({QStringLiteral("set")});
    EXPECT_EQ(container.read(remoteListProvider).requireValue(), QStringList{QStringLiteral("set")});
    using Status = AsyncValue<QStringList>::Status;
    EXPECT_EQ(statuses, (std::vector<Status>{Status::data, Status::loading, Status::error, Status::data}));
}

TEST(AsyncNotifier, AnOverrideSeedsALoadedValue)
{
    ProviderContainer container({remoteListProvider.overrideWithBuild(QStringList{QStringLiteral("seed")})});
    const auto value = container.read(remoteListProvider);
    // A seeded value is there at once: no event loop turn is needed, and a load count of 0 shows
    // that build() did not run.
    EXPECT_FALSE(value.isLoading());
    EXPECT_EQ(value.requireValue(), QStringList{QStringLiteral("seed")});
    EXPECT_EQ(container.notifier(remoteListProvider).loads, 0);
}

TEST(AsyncNotifier, AResultArrivingAfterDisposalIsDropped)
{
    const AsyncNotifierProvider<RemoteList> shortLived(QStringLiteral("shortLived"), ProviderLifetime::autoDispose);
    {
        ProviderContainer container;
        // The read makes the state and starts the load but leaves no listener, so the next event
        // loop turn disposes it while the 10 ms sleep is still pending.
        EXPECT_TRUE(container.read(shortLived).isLoading());
        settle();
        EXPECT_FALSE(container.exists(shortLived));
    }
    // Longer than the 10 ms sleep, so the end of the load falls within it, after both the state
    // and its container are gone.
    test::spinFor(30ms); // the load finishes with nobody to tell
}

namespace {

// Waits on a promise it owns, which only its dispose callback finishes.
class OwnWait : public AsyncNotifier<int>, public std::enable_shared_from_this<OwnWait> {
public:
    QCoro::Task<int> build() override
    {
        promise_.start();
        // This has to be registered before the wait, because the coroutine stops there. Finishing
        // the promise completes the future, and the build can then run to its end and release the
        // notifier.
        ref().onDispose([this] { promise_.finish(); });
        co_await promise_.future();
        co_return 1;
    }

private:
    QPromise<void> promise_;
};

// Waits on a future the test finishes.
class OutsideWait : public AsyncNotifier<int>, public std::enable_shared_from_this<OutsideWait> {
public:
    QCoro::Task<int> build() override
    {
        co_await outside.future();
        co_return 2;
    }
    // Static, so that the test can still finish the wait after the container, and with it the
    // provider's state, is gone.
    inline static QPromise<void> outside;
};
const NotifierProvider<OutsideWait> outsideWaitProvider(QStringLiteral("outsideWaitProvider"));

// Waits for another provider of its container.
class ProviderWait : public AsyncNotifier<int>, public std::enable_shared_from_this<ProviderWait> {
public:
    // Asking for the future also starts the other provider's build, so the test gets three running
    // builds from two reads.
    QCoro::Task<int> build() override { co_return co_await futureOf(ref().container(), outsideWaitProvider); }
};

} // namespace

TEST(AsyncNotifier, BuildsStillWaitingWhenTheContainerGoesEndAndFreeTheirNotifiers)
{
    const NotifierProvider<OwnWait> ownWaitProvider(QStringLiteral("ownWaitProvider"));
    const NotifierProvider<ProviderWait> providerWaitProvider(QStringLiteral("providerWaitProvider"));
    // Counts are compared with this starting value, so builds left over from elsewhere do not
    // disturb the test.
    const int before = runningAsyncBuilds();
    // A finished promise cannot be started again, so a fresh one is put in place in case the test
    // runs more than once in a process.
    OutsideWait::outside = QPromise<void>();
    OutsideWait::outside.start();
    std::weak_ptr<OwnWait> own;
    std::weak_ptr<ProviderWait> other;
    std::weak_ptr<OutsideWait> outside;
    {
        ProviderContainer container;
        EXPECT_TRUE(container.read(ownWaitProvider).isLoading());
        EXPECT_TRUE(container.read(providerWaitProvider).isLoading());
        // Weak pointers show when a notifier is freed without keeping it alive themselves.
        own = container.notifier(ownWaitProvider).weak_from_this();
        other = container.notifier(providerWaitProvider).weak_from_this();
        outside = container.notifier(outsideWaitProvider).weak_from_this();
        settle();
        // The event loop has turned and all three builds, the two that were read and the one they
        // led to, are still waiting.
        EXPECT_EQ(runningAsyncBuilds(), before + 3);
    }
    // The wait the notifier owns ends through its dispose callback, the wait
    // on a provider when the container drops it.
    EXPECT_TRUE(test::spinUntil([&] { return runningAsyncBuilds() == before + 1; }, 5s));
    EXPECT_TRUE(own.expired());
    EXPECT_TRUE(other.expired());
    // A wait on something outside runs on until that ends, then goes too.
    EXPECT_FALSE(outside.expired());
    // Ends the last wait: the build resumes, returns, and lets go of the notifier that it had kept
    // alive beyond the container.
    OutsideWait::outside.finish();
    EXPECT_TRUE(test::spinUntil([&] { return runningAsyncBuilds() == before; }, 5s));
    EXPECT_TRUE(outside.expired());
}

namespace {

// A hand-driven stream: the test pushes items to whoever is subscribed.
struct FakeStream {
    std::function<void(int)> onItem;
    std::function<void(std::exception_ptr)> onError;
    int subscribes = 0;
    int closes = 0;
    // Compares the totals, so after a rebuild with two subscribes and one close the stream still
    // counts as open.
    bool open() const { return subscribes > closes; }
};

// The provider keeps a reference to the stream and writes to it on disposal, so the stream has to
// outlive each container that uses the provider.
StreamProvider<int> streamOver(FakeStream &stream, const QString &name)
{
    return StreamProvider<int>(name, [&stream](Ref &ref, StreamSink<int> sink) {
        ++stream.subscribes;
        // The callback holds its own copy of the sink and stays in place after disposal, which
        // lets a test send an item too late on purpose.
        stream.onItem = [sink](int item) { sink.add(item); };
        stream.onError = [sink](std::exception_ptr error) { sink.addError(std::move(error)); };
        ref.onDispose([&stream] { ++stream.closes; });
    });
}

} // namespace

TEST(StreamProvider, LoadsUntilTheFirstItemThenFollowsEachAndKeepsTheLastOnError)
{
    FakeStream stream;
    const auto numbers = streamOver(stream, QStringLiteral("numbersStreamProvider"));
    ProviderContainer container;
    std::vector<AsyncValue<int>> seen;
    auto subscription = container.listen(numbers, [&](const AsyncValue<int> &value) { seen.push_back(value); });

    EXPECT_TRUE(container.read(numbers).isLoading());
    EXPECT_FALSE(container.read(numbers).hasValue());
    // Items are pushed by a direct call and show in the next read without turning the event loop.
    stream.onItem(1);
    stream.onItem(2);
    EXPECT_EQ(container.read(numbers).requireValue(), 2);

    stream.onError(std::make_exception_ptr(std::runtime_error("query failed")));
    const AsyncValue<int> failed = container.read(numbers);
    EXPECT_TRUE(failed.hasError());
    EXPECT_EQ(failed.value(), 2) << "an error keeps the last item";

    stream.onItem(3);
    EXPECT_EQ(container.read(numbers).requireValue(), 3);
    // The four are 1, 2, the error and 3. The loading state from before the first item was already
    // there when listening began.
    ASSERT_EQ(seen.size(), 4u);
    // An error does not end the subscription: the 3 arrived through the one made at the start.
    EXPECT_EQ(stream.subscribes, 1);
}

TEST(StreamProvider, DisposalClosesTheSubscriptionAndDropsLateItems)
{
    FakeStream stream;
    const auto numbers = streamOver(stream, QStringLiteral("disposableStreamProvider"));
    ProviderContainer container;
    {
        // Lives in an inner block so that its destructor, and not a call to close(), ends the
        // listening.
        auto subscription = container.listen(numbers, [](const AsyncValue<int> &) {});
        stream.onItem(7);
        EXPECT_TRUE(stream.open());
    }
    settle();
    EXPECT_FALSE(container.exists(numbers));
    EXPECT_FALSE(stream.open()) << "nobody listens, so the query stops";
    stream.onItem(8); // a late callback of the closed subscription is harmless

    EXPECT_TRUE(container.read(numbers).isLoading()) << "read again, it subscribes anew";
    // The second read had to subscribe again. It shows loading, so neither the earlier 7 nor the
    // late 8 was carried over.
    EXPECT_EQ(stream.subscribes, 2);
}

TEST(StreamProvider, ARebuildIgnoresTheOldSubscription)
{
    FakeStream stream;
    const StreamProvider<int> numbers(
        QStringLiteral("rebuiltStreamProvider"),
        [&stream](Ref &ref, StreamSink<int> sink) {
            ++stream.subscribes;
            // Watching the counter while subscribing makes a counter change run this function
            // again. The base is 0 the first time and 100 the second.
            const int base = ref.watch(counterProvider) * 100;
            stream.onItem = [sink, base](int item) { sink.add(base + item); };
            ref.onDispose([&stream] { ++stream.closes; });
        },
        ProviderLifetime::keepAlive);
    ProviderContainer container;
    auto subscription = container.listen(numbers, [](const AsyncValue<int> &) {});
    // Copied before the rebuild, which overwrites stream.onItem with a callback for the new sink.
    const auto oldItem = stream.onItem;
    container.notifier(counterProvider).add();
    EXPECT_EQ(stream.subscribes, 2);
    EXPECT_EQ(stream.closes, 1);
    // Through the old sink this would give 0 + 1 = 1. The rebuilt provider must stay loading until
    // its own item gives 100 + 1 = 101.
    oldItem(1);
    EXPECT_TRUE(container.read(numbers).isLoading()) << "the old subscription's item is dropped";
    stream.onItem(1);
    EXPECT_EQ(container.read(numbers).requireValue(), 101);
}

TEST(StreamProvider, AnOverrideGivesOneItem)
{
    FakeStream stream;
    const auto numbers = streamOver(stream, QStringLiteral("seededStreamProvider"));
    ProviderContainer container({numbers.overrideWithBuild(42)});
    EXPECT_EQ(container.read(numbers).requireValue(), 42);
    // The override takes the place of the subscribing function, so the stream is left untouched
    // and the value is there without a loading phase.
    EXPECT_EQ(stream.subscribes, 0);
}
