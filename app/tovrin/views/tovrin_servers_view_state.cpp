/*
 * Feeds a searchable list of a group's servers with their delays, and starts node selection and
 * latency tests. A provider keyed by the chosen group builds a snapshot of groups, selection and
 * delays. The view state listens to it, and each snapshot passes through setPage() to showRows(),
 * which filters and formats the rows for the model. Choosing another group replaces the
 * subscription, while a new search text only rebuilds the rows from the last snapshot.
 */
#include "tovrin/views/tovrin_servers_view_state.h"

#include "base/common_print.h"
#include "l10n/locale_notifier.h"
#include "providers/actions/proxies_action.h"
#include "providers/state/proxies.h"
#include "state/provider_scope.h"
#include "tovrin/views/nodes/tovrin_nodes.h"
#include "tovrin/views/texts/tovrin_texts.h"

#include <QQmlEngine>
#include <QtQml/qqml.h>

#include <exception>
#include <utility>

namespace tovrin {

namespace {

QString serversPageArgumentText(const std::optional<QString> &group)
{
    return group ? *group : QStringLiteral("null");
}

/// A nested group's delay as the list shows it: the delay its current
/// member shows in the same list (measured under the list's URL), so that
/// "Auto" never reads faster than the server it stands for; none when that
/// member timed out or failed, since the group itself was never measured.
std::optional<std::int64_t> nestedGroupDelay(Ref &ref, const QString &groupName, const std::optional<QString> &testUrl)
{
    const SelectedProxyState current = ref.watch(realSelectedProxyStateProvider(groupName));
    // A group without a current member, or one that names itself, has no server whose delay could
    // stand for it.
    if (current.proxyName.isEmpty() || current.proxyName == groupName) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> delay = ref.watch(delayProvider(DelayProviderKey{current.proxyName, testUrl}));
    // A measured 85 is returned as it is, while 0 or a negative value becomes none. This filter is
    // for nested groups only: a plain member's delay goes into the snapshot unchanged.
    if (!delay || *delay <= 0) {
        return std::nullopt;
    }
    return delay;
}

} // namespace

const ProviderFamily<std::optional<QString>, TovrinServersPage> tovrinServersPageProvider(
    QStringLiteral("tovrinServersPageProvider"),
    [](Ref &ref, const std::optional<QString> &chosen) {
        TovrinServersPage page;
        const QList<Group> groups = ref.watch(tovrinGroupsProvider);
        // Points into the local `groups` list, so it must not be used after this function returns.
        const Group *shown = nullptr;
        for (const Group &group : groups) {
            page.groupNames.append(group.name);
            // The loop goes on after a match because it also collects the names for the chips. If
            // two groups share the chosen name, the first one wins.
            if (shown == nullptr && chosen && group.name == *chosen) {
                shown = &group;
            }
        }
        // Covers both no choice and a chosen group that is gone. The view state keeps the chosen
        // name, so that group is shown again if it comes back.
        if (shown == nullptr && !groups.isEmpty()) {
            shown = &groups.first();
        }
        if (shown == nullptr) {
            return page;
        }
        page.shownGroup = shown->name;
        page.testUrl = shown->testUrl;
        page.members = shown->all;
        page.selectedName = ref.watch(selectedProxyNameProvider(shown->name));
        const GroupList all = ref.watch(indexedGroupsProvider);
        for (const Proxy &member : serverMembers(*shown)) {
            TovrinServersPage::Node node;
            node.name = member.name;
            if (const Group *nested = all.getGroup(member.name)) {
                node.nestedType = nested->type;
                node.delay = nestedGroupDelay(ref, member.name, shown->testUrl);
            } else {
                // The key holds the name and the test URL together, so a delay measured under
                // another URL is not shown for this group.
                node.delay = ref.watch(delayProvider(DelayProviderKey{member.name, shown->testUrl}));
            }
            page.nodes.append(std::move(node));
        }
        return page;
    },
    ProviderLifetime::autoDispose, FamilyPrint::parenthesised, &serversPageArgumentText);

QString nestedGroupSubtitle(GroupType type)
{
    // The switch has no default label, so the compiler can warn when a GroupType is added without
    // a decision here.
    switch (type) {
    case GroupType::URLTest:
    case GroupType::LoadBalance:
        return TovrinTexts::picksFastestRoute();
    case GroupType::Fallback:
        return TovrinTexts::switchesOverOnFailure();
    case GroupType::Selector:
    case GroupType::Relay:
        break;
    }
    return TovrinTexts::routeGroup();
}

TovrinServersViewState::TovrinServersViewState(QObject *parent)
    : QObject(parent)
    // A group may list a member twice: each is a row of its own.
    , nodes_(new KeyedListModel<TovrinServerNode>(
          [](const TovrinServerNode &node) { return node.name; }, RepeatedKeys::numbered, this))
{
    // The subtitles and "Timeout" follow a change of language.
    connect(&LocaleNotifier::instance(), &LocaleNotifier::localeLoaded, this, [this] { showRows(); });
}

TovrinServersViewState::~TovrinServersViewState() = default;

void TovrinServersViewState::componentComplete()
{
    // A container attached before completion is kept, and the engine is not asked for one.
    if (container_ != nullptr) {
        return;
    }
    ProviderContainer *container = ProviderScope::of(qmlEngine(this));
    if (container == nullptr) {
        commonPrint.log(QStringLiteral("TovrinServersView: no provider scope on its engine"));
        return;
    }
    attach(*container);
}

void TovrinServersViewState::attach(ProviderContainer &container)
{
    container_ = &container;
    follow();
}

void TovrinServersViewState::follow()
{
    if (container_ == nullptr) {
        return;
    }
    ListenOptions options;
    // Delivers the current snapshot at once; without it the page would stay empty until something
    // in the snapshot changed.
    options.fireImmediately = true;
    pageWatch_ = container_->listen(
        tovrinServersPageProvider(selectedGroup_), [this](const TovrinServersPage &page) { setPage(page); },
        std::move(options));
}

void TovrinServersViewState::setQuery(const QString &text)
{
    // Trimming comes before the comparison, so typing a space after "hk" neither signals nor
    // rebuilds the rows.
    const QString trimmed = text.trimmed();
    if (trimmed == query_) {
        return;
    }
    query_ = trimmed;
    emit queryChanged();
    showRows();
}

void TovrinServersViewState::setSelectedGroup(const QString &name)
{
    const std::optional<QString> next = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    if (next == selectedGroup_) {
        return;
    }
    selectedGroup_ = next;
    // Handlers of this signal still see the former group's page, since the new one arrives only
    // through follow() below.
    emit selectedGroupChanged();
    follow();
}

void TovrinServersViewState::setPage(TovrinServersPage page)
{
    // Compared before the move below overwrites page_. Only the group names and the shown group
    // count: a new delay or selection reaches QML through the rows, without a pageChanged.
    const bool changed = page.groupNames != page_.groupNames || page.shownGroup != page_.shownGroup;
    page_ = std::move(page);
    // The rows are replaced before pageChanged goes out, so its handlers find rows that belong to
    // the group they read.
    showRows();
    if (changed) {
        emit pageChanged();
    }
}

void TovrinServersViewState::showRows()
{
    // Both sides are lowercased, so "hk" finds "HK 01". The match is made on the member's own
    // name, not on the display name derived from it, and an empty search keeps every row.
    const QString needle = query_.toLower();
    std::vector<TovrinServerNode> rows;
    rows.reserve(static_cast<std::size_t>(page_.nodes.size()));
    for (const TovrinServersPage::Node &node : page_.nodes) {
        if (!needle.isEmpty() && !node.name.toLower().contains(needle)) {
            continue;
        }
        TovrinServerNode row;
        row.name = node.name;
        row.displayName = displayNodeName(node.name);
        row.nested = node.nestedType.has_value();
        row.subtitle = node.nestedType ? nestedGroupSubtitle(*node.nestedType) : QString();
        row.delay = node.delay ? QVariant::fromValue(static_cast<qint64>(*node.delay)) : QVariant();
        row.delayText = delayText(node.delay);
        // Compares an optional with a plain name: without a selection no row is chosen, and a
        // member listed twice is marked in both rows.
        row.chosen = page_.selectedName == node.name;
        rows.push_back(std::move(row));
    }
    nodes_->setRows(std::move(rows));
}

void TovrinServersViewState::selectNode(const QString &name)
{
    // Before the first snapshot, or without groups, there is no group to select in.
    if (container_ == nullptr || !page_.shownGroup) {
        return;
    }
    container_->notifier(proxiesActionProvider).changeProxyDebounce(*page_.shownGroup, name);
}

void TovrinServersViewState::testAll()
{
    if (container_ == nullptr || !page_.shownGroup || testing_) {
        return;
    }
    // Set before the action is called, because a QCoro task starts running at once. A test that
    // finished immediately would otherwise clear the flag first and leave it stuck at true.
    setTesting(true);
    QCoro::Task<void> test = container_->notifier(proxiesActionProvider).delayTest(page_.members, page_.testUrl);
    (void)runTest(QPointer<TovrinServersViewState>(this), std::move(test));
}

// Static with a guarded pointer because the page may close during the test. The task is still
// awaited to its end, and only the reset of the flag is skipped.
QCoro::Task<void> TovrinServersViewState::runTest(QPointer<TovrinServersViewState> self, QCoro::Task<void> test)
{
    // The action logs single failures itself; anything else it throws must
    // not leave the action disabled.
    try {
        co_await std::move(test);
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("Latency test failed: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        commonPrint.log(QStringLiteral("Latency test failed"));
    }
    if (self) {
        self->setTesting(false);
    }
}

void TovrinServersViewState::setTesting(bool value)
{
    if (testing_ == value) {
        return;
    }
    testing_ = value;
    emit testingChanged();
}

} // namespace tovrin
