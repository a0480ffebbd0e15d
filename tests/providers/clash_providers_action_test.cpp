// Rule providers prepared and updated with the stand-in core, which really
// downloads and compiles them, over a real database and a local server.

#include "common/net/resource_files.h"
#include "providers/actions/clash_providers_action.h"
#include "providers/actions/resources_action.h"
#include "providers/actions/updating_action.h"
#include "resource_fixture.h"

#include <QFileInfo>

using namespace tovrin;
using namespace tovrin::test;

namespace {

// The profile the re-apply tests store and make current; their rules and groups carry the same id
// to belong to it.
constexpr std::int64_t kProfileId = 50;

class ClashProvidersActionTest : public ResourceFixture {
protected:
    void SetUp() override
    {
        ResourceFixture::SetUp();
        // Only the name is fixed here; startCoreAndContainer hands it to the core, which writes
        // the file.
        requestLog = home.filePath(QStringLiteral("core-requests.jsonl"));
    }

    // Not part of SetUp, because the tests on re-applying a profile make a container without
    // starting this core.
    void startCoreAndContainer()
    {
        startCore("log-requests=" + requestLog.toUtf8());
        makeContainer();
    }

    ClashProvidersAction &action() { return container->notifier(clashProvidersActionProvider); }

    // The behavior and format are only what the caller claims; the core may find others in the
    // content. An empty url makes a provider that lives from its local file alone.
    ClashProvider provider(std::int64_t id, const QString &label, const QString &url,
        RuleProviderBehavior behavior = RuleProviderBehavior::classical,
        RuleProviderFormat format = RuleProviderFormat::yaml)
    {
        return ClashProvider{id, label, url, behavior, format, id};
    }

    // The path depends on the url, so a provider given a new url has its files elsewhere. Ask
    // again with the provider value that is meant.
    QString pathOf(const ClashProvider &p) { return runTask(ClashProviderExt::path(p, paths)); }
    QString compiledPathOf(const ClashProvider &p) { return runTask(ClashProviderExt::compiledPath(p, paths)); }
    void writeFile(const QString &path, const QByteArray &bytes)
    {
        // Opening a file for writing does not create its folder, so that is made first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A failed ASSERT leaves only this helper and marks the test as failed; the calling test
        // runs on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Reads the database and not the provider's list, so tests drain first to let pending writes
    // land.
    QList<ClashProvider> storedProviders() { return runTask(db->clashProvidersDao().query().get()); }

    /// The arguments of every compileRuleSet the core got.
    QList<Json> compileCalls()
    {
        QList<Json> calls;
        QFile file(requestLog);
        // A log that cannot be opened counts as no calls.
        if (!file.open(QIODevice::ReadOnly)) {
            return calls;
        }
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.trimmed().isEmpty() || !line.startsWith('{')) {
                continue;
            }
            // Parsing runs with exceptions off, so a broken line gives a discarded value. The
            // object check must come before value(), which throws on anything that is not an
            // object.
            const Json request = Json::parse(line.toStdString(), nullptr, false);
            if (request.is_object() && request.value("method", "") == "compileRuleSet") {
                calls.append(request.value("arguments", Json()));
            }
        }
        return calls;
    }

    // Keeps the provider list listened to for the rest of the test and lets its first load arrive
    // before the test edits it.
    void holdProviders()
    {
        holding_ = container->listen(clashProvidersProvider, [](const AsyncValue<QList<ClashProvider>> &) {});
        drain();
    }

    void TearDown() override
    {
        // Runs for each test, also where holdProviders was never called and the subscription is
        // still the default one.
        holding_.close();
        ResourceFixture::TearDown();
    }

    QString requestLog;
    ProviderSubscription holding_;
};

// --- prepare -----------------------------------------------------------------

TEST_F(ClashProvidersActionTest, AProviderWhoseCoreFileExistsComesBackWithoutACoreCall)
{
    startCoreAndContainer();
    const ClashProvider compiled = provider(1, "compiled", server.url("/a"), RuleProviderBehavior::domain);
    // A domain provider counts as ready by its compiled file, while the classical one below is
    // ready by its plain file.
    writeFile(compiledPathOf(compiled), "TOVRIN-MRS 1\ndomain\nexample.com\n");
    const ClashProvider classical = provider(2, "classical", "");
    writeFile(pathOf(classical), "DOMAIN,example.com,DIRECT\n");

    // One call goes through the port and the other through the notifier, so both ways in are
    // covered.
    EXPECT_EQ(runTask(container->read(clashProvidersActionPortProvider)->prepare(compiled)), compiled);
    EXPECT_EQ(runTask(action().prepare(classical)), classical);
    EXPECT_TRUE(compileCalls().isEmpty());
    // The compiled provider has a url, yet nothing asks the server for it.
    EXPECT_EQ(server.server.requests().size(), 0);
}

TEST_F(ClashProvidersActionTest, ALocalProviderIsCompiledFromItsFileWithoutADownloadAndItsKindIsStored)
{
    startCoreAndContainer();
    // Declared as domain and, by default, yaml, while the file holds address ranges as plain text.
    // The kind that comes back must therefore stem from the content.
    const ClashProvider local = provider(3, "local", "", RuleProviderBehavior::domain);
    store(ClashProvidersCompanionExt::toCompanion(local));
    writeFile(pathOf(local), "10.0.0.0/8\n192.168.0.0/16\n");

    const ClashProvider prepared = runTask(action().prepare(local));
    EXPECT_EQ(prepared.behavior, RuleProviderBehavior::ipcidr);
    EXPECT_EQ(prepared.format, RuleProviderFormat::text);
    ASSERT_EQ(compileCalls().size(), 1);
    // The empty url makes the core work from the file on disk. The extra parentheses keep the
    // macro from splitting the braced value at its commas.
    EXPECT_EQ(compileCalls().first(), (Json{{"name", local.fileName().toStdString()}, {"url", ""}}));
    EXPECT_TRUE(QFileInfo::exists(compiledPathOf(prepared)));
    drain();
    EXPECT_EQ(storedProviders(), QList<ClashProvider>{prepared});
}

TEST_F(ClashProvidersActionTest, ARemoteProviderWithoutItsFileIsDownloadedOnce)
{
    server.serve("/set", "10.0.0.0/8\n192.168.0.0/16\n");
    startCoreAndContainer();
    // This provider is never stored, so the kind checked below comes from the returned value and
    // not from the database.
    const ClashProvider remote = provider(4, "remote", server.url("/set"));

    const ClashProvider prepared = runTask(action().prepare(remote));
    EXPECT_EQ(prepared.behavior, RuleProviderBehavior::ipcidr);
    EXPECT_EQ(server.requestsFor("/set"), 1);
    EXPECT_TRUE(QFileInfo::exists(pathOf(prepared)));
    // With the file in place a second prepare has nothing to do.
    EXPECT_EQ(runTask(action().prepare(prepared)), prepared);
    // Still the single call of the first prepare.
    EXPECT_EQ(compileCalls().size(), 1);
}

TEST_F(ClashProvidersActionTest, AFailedPrepareIsLoggedAndAnswersTheProviderAsGiven)
{
    startCoreAndContainer();
    // It has neither a url nor a file, so there is nothing to compile from. The failure shows in
    // the log, not as an error to the caller.
    const ClashProvider missing = provider(5, "nowhere", "");
    store(ClashProvidersCompanionExt::toCompanion(missing));
    EXPECT_EQ(runTask(action().prepare(missing)), missing);
    EXPECT_TRUE(logged("prepare rule set nowhere: "));
    drain();
    EXPECT_EQ(storedProviders(), QList<ClashProvider>{missing});
}

// What the user does while prepare downloads: the setup goes on with the
// provider it was given, and the stored one keeps the user's change.
struct PrepareMergeCase {
    const char *name;
    enum { renamed, deleted, repointed } change;
};

// Runs the download test once for each kind of change.
class PrepareMergeTest : public ClashProvidersActionTest, public ::testing::WithParamInterface<PrepareMergeCase> { };

TEST_P(PrepareMergeTest, WhatTheUserChangedDuringTheDownloadIsKept)
{
    const PrepareMergeCase c = GetParam();
    server.serve("/slow", "example.com\n");
    startCoreAndContainer();
    // Given as classical while the served text is a domain list, so a kind taken over from the
    // core can be told from the old one.
    const ClashProvider given = provider(13, "before", server.url("/slow"), RuleProviderBehavior::classical);
    store(ClashProvidersCompanionExt::toCompanion(given));
    holdProviders();
    ClashProvider edited = given;
    // The handler runs when the request reaches the server, so the change falls after prepare got
    // its copy and before the core has a result.
    server.onRequest.insert("/slow", [&] {
        switch (c.change) {
        case PrepareMergeCase::renamed:
            edited.label = "after";
            container->notifier(clashProvidersProvider).put(edited);
            break;
        case PrepareMergeCase::deleted:
            // The id in the statement must match the one passed to provider() above.
            change("DELETE FROM clash_providers WHERE id = 13", "clash_providers", UpdateKind::remove);
            break;
        case PrepareMergeCase::repointed:
            edited.url = server.url("/other");
            container->notifier(clashProvidersProvider).put(edited);
            break;
        }
        // Lets the edit reach the database before prepare goes on, so the later store meets the
        // changed row.
        drain();
    });

    const ClashProvider prepared = runTask(action().prepare(given));
    // The result is the given provider with the found kind added; the new name is not mixed into
    // it.
    EXPECT_EQ(prepared.label, "before");
    EXPECT_EQ(prepared.behavior, RuleProviderBehavior::domain);
    drain();
    const QList<ClashProvider> stored = storedProviders();
    switch (c.change) {
    case PrepareMergeCase::renamed: {
        ClashProvider expected = edited;
        // The merge goes field by field: the label comes from the user, the behavior and format
        // from the core.
        expected.behavior = RuleProviderBehavior::domain;
        expected.format = RuleProviderFormat::text;
        EXPECT_EQ(stored, QList<ClashProvider>{expected});
        break;
    }
    case PrepareMergeCase::deleted:
        EXPECT_TRUE(stored.isEmpty()) << "a deleted provider must not come back";
        break;
    case PrepareMergeCase::repointed:
        // The kind found belongs to the old url, so it is dropped and the row keeps exactly what
        // the user put.
        EXPECT_EQ(stored, QList<ClashProvider>{edited});
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, PrepareMergeTest,
    ::testing::Values(PrepareMergeCase{"renamed", PrepareMergeCase::renamed},
        PrepareMergeCase{"deleted", PrepareMergeCase::deleted},
        PrepareMergeCase{"repointed", PrepareMergeCase::repointed}),
    [](const auto &info) { return std::string(info.param.name); });

// --- putProvider and updates -------------------------------------------------

TEST_F(ClashProvidersActionTest, AClassicalResultRemovesAStaleCompiledFile)
{
    server.serve("/rules", "DOMAIN,example.com,DIRECT\nDOMAIN-SUFFIX,example.org,DIRECT\n");
    startCoreAndContainer();
    // Marked as domain, but the served lines carry their own rule types, which makes the set
    // classical. A classical set is used from its plain file, so the compiled one has to go.
    const ClashProvider stale = provider(6, "rules", server.url("/rules"), RuleProviderBehavior::domain);
    store(ClashProvidersCompanionExt::toCompanion(stale));
    writeFile(compiledPathOf(stale), "TOVRIN-MRS 1\ndomain\nexample.com\n");

    runTask(container->notifier(resourcesActionProvider).updateRuleProvider(stale));
    EXPECT_FALSE(QFileInfo::exists(compiledPathOf(stale)));
    EXPECT_TRUE(QFileInfo::exists(pathOf(stale)));
    drain();
    ASSERT_EQ(storedProviders().size(), 1);
    // The stored behavior changes together with the files; otherwise the row would still point to
    // the removed compiled file.
    EXPECT_EQ(storedProviders().first().behavior, RuleProviderBehavior::classical);
}

TEST_F(ClashProvidersActionTest, ANewUrlClearsTheFilesOfTheOldOne)
{
    server.serve("/new", "example.com\n");
    startCoreAndContainer();
    const ClashProvider before = provider(7, "moved", server.url("/old"), RuleProviderBehavior::domain);
    store(ClashProvidersCompanionExt::toCompanion(before));
    writeFile(pathOf(before), "example.net\n");
    writeFile(compiledPathOf(before), "TOVRIN-MRS 1\ndomain\nexample.net\n");
    // Lies in the same folder as the provider's files, so a cleanup that emptied the folder would
    // show here.
    const QString neighbour = QFileInfo(pathOf(before)).absolutePath() + "/unrelated";
    writeFile(neighbour, "x");
    ClashProvider after = before;
    after.url = server.url("/new");

    // The new value comes first and the old one second; the old one tells which files to clear.
    const ClashProvider stored = runTask(action().putProvider(after, before));
    EXPECT_EQ(stored.url, after.url);
    // Polled, since the removal may finish after putProvider has answered.
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(pathOf(before)); }));
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(compiledPathOf(before)); }));
    EXPECT_TRUE(QFileInfo::exists(pathOf(after)));
    EXPECT_TRUE(QFileInfo::exists(neighbour)) << "only the provider's own files go";
}

// What the user does while the update downloads, and what must come out.
struct ProviderMergeCase {
    const char *name;
    enum { renamed, deleted, repointed } change;
};

// Runs the update test once for each kind of change.
class ProviderMergeTest : public ClashProvidersActionTest, public ::testing::WithParamInterface<ProviderMergeCase> { };

TEST_P(ProviderMergeTest, WhatTheUserChangedDuringTheDownloadWins)
{
    const ProviderMergeCase c = GetParam();
    server.serve("/set", "example.com\n");
    startCoreAndContainer();
    // The format defaults to yaml while the server sends plain text, so a stored text format can
    // only come from the core's finding.
    const ClashProvider given = provider(8, "original", server.url("/set"), RuleProviderBehavior::domain);
    store(ClashProvidersCompanionExt::toCompanion(given));
    holdProviders();
    ClashProvider edited = given;
    // Optional, so that a handler that never ran differs from one that saw an empty list.
    std::optional<QStringList> keysDuringDownload;
    server.onRequest.insert("/set", [&] {
        // Read inside the request, because the key is gone again once the update has returned.
        keysDuringDownload = container->read(updatingKeysProvider);
        switch (c.change) {
        case ProviderMergeCase::renamed:
            edited.label = "renamed meanwhile";
            container->notifier(clashProvidersProvider).put(edited);
            break;
        case ProviderMergeCase::deleted:
            change("DELETE FROM clash_providers WHERE id = 8", "clash_providers", UpdateKind::remove);
            break;
        case ProviderMergeCase::repointed:
            edited.url = server.url("/elsewhere");
            container->notifier(clashProvidersProvider).put(edited);
            break;
        }
        drain();
    });

    runTask(container->notifier(resourcesActionProvider).updateRuleProvider(given));
    // The key is the prefix rule_provider_ followed by the provider's id, here 8.
    EXPECT_EQ(keysDuringDownload, QStringList{"rule_provider_8"});
    EXPECT_TRUE(container->read(updatingKeysProvider).isEmpty());
    drain();
    const QList<ClashProvider> stored = storedProviders();
    switch (c.change) {
    case ProviderMergeCase::renamed:
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored.first().label, "renamed meanwhile");
        EXPECT_EQ(stored.first().format, RuleProviderFormat::text) << "what the core found is stored";
        EXPECT_TRUE(QFileInfo::exists(compiledPathOf(stored.first())));
        break;
    case ProviderMergeCase::deleted:
        EXPECT_TRUE(stored.isEmpty()) << "a deleted provider must not come back";
        // Without a row nothing refers to the downloaded files any more, so they must go as well.
        EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(pathOf(given)); }));
        EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(compiledPathOf(given)); }));
        break;
    case ProviderMergeCase::repointed:
        // The result of the old url is not merged into the repointed row, and the file fetched for
        // that url is removed.
        EXPECT_EQ(stored, QList<ClashProvider>{edited});
        EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(pathOf(given)); }));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, ProviderMergeTest,
    ::testing::Values(ProviderMergeCase{"renamed", ProviderMergeCase::renamed},
        ProviderMergeCase{"deleted", ProviderMergeCase::deleted},
        ProviderMergeCase{"repointed", ProviderMergeCase::repointed}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ClashProvidersActionTest, AutoUpdateWithTheCoreConnectedUpdatesOnlyDueProviders)
{
    server.serve("/missing", "example.com\n");
    server.serve("/fresh", "example.org\n");
    startCoreAndContainer();
    const ClashProvider missing = provider(9, "missing", server.url("/missing"), RuleProviderBehavior::domain);
    const ClashProvider fresh = provider(10, "fresh", server.url("/fresh"), RuleProviderBehavior::domain);
    // With no url there is nothing to fetch, so the automatic update passes it by even though its
    // file is absent.
    const ClashProvider local = provider(11, "local", "");
    for (const ClashProvider &p : {missing, fresh, local}) {
        store(ClashProvidersCompanionExt::toCompanion(p));
    }
    // Only this provider gets a file, and a file written just now is not yet due.
    writeFile(pathOf(fresh), "example.org\n");

    runTask(container->notifier(resourcesActionProvider).autoUpdate());
    EXPECT_EQ(server.requestsFor("/missing"), 1) << "a provider without its file is due at once";
    EXPECT_EQ(server.requestsFor("/fresh"), 0);
    // The one compile belongs to the missing provider; the fresh and the local one cause none.
    EXPECT_EQ(compileCalls().size(), 1);
}

// --- Re-applying the current profile ----------------------------------------

struct ReferenceCase {
    const char *name;
    ProfileType type;
    QString rule;
    bool dnsOverride;
    int applies;
};

// Runs the reference test once for each row of the table below.
class ProviderReferenceTest : public ClashProvidersActionTest, public ::testing::WithParamInterface<ReferenceCase> { };

TEST_P(ProviderReferenceTest, AChangedProviderReappliesTheCustomProfileThatReferencesIt)
{
    const ReferenceCase c = GetParam();
    Profile profile;
    profile.id = kProfileId;
    profile.type = c.type;
    profile.label = "custom";
    if (c.dnsOverride) {
        profile.overrides.dnsOverrideKeys = DnsOverrideKeys{DnsOverrideKey::nameserverPolicy};
        // The policy key names the rule set, so this row refers to the provider without any rule.
        profile.overrides.dns.nameserverPolicy = {{"rule-set:local", "223.5.5.5"}};
    }
    storeProfile(profile);
    if (!c.rule.isEmpty()) {
        Rule rule = Rule::parse(c.rule, 600);
        // Ties the rule to the current profile, where the search for references must find it.
        rule.profileId = kProfileId;
        (void)runTask(db->rulesDao().putRule(*db, rule));
    }
    currentProfileId = kProfileId;
    makeContainer();
    const ClashProvider local = provider(12, "local", "", RuleProviderBehavior::domain, RuleProviderFormat::text);
    store(ClashProvidersCompanionExt::toCompanion(local));

    (void)runTask(action().putProvider(local, local));
    // Where no apply is expected this holds at once, so the drain and the exact count after it are
    // what catch a surplus one.
    EXPECT_TRUE(waitUntil([&] { return applies.size() >= c.applies; }));
    drain();
    EXPECT_EQ(applies.size(), c.applies);
    // first() needs a non-empty list, and the rows expecting no apply leave it empty.
    if (!applies.isEmpty()) {
        EXPECT_FALSE(applies.first()) << "a local provider's change is not forced";
    }
}

// The name must match as a whole: localer begins with local but does not count. A reference nested
// in a logical rule does count. The notCustom row has both a rule and a DNS reference and still
// expects none, so the profile type decides there.
INSTANTIATE_TEST_SUITE_P(References, ProviderReferenceTest,
    ::testing::Values(ReferenceCase{"ruleSetRule", ProfileType::custom, "RULE-SET,local,DIRECT", false, 1},
        ReferenceCase{"nestedInAnd", ProfileType::custom, "AND,((RULE-SET,local),(NETWORK,tcp)),DIRECT", false, 1},
        ReferenceCase{"dnsOverride", ProfileType::custom, "", true, 1},
        ReferenceCase{"otherRuleSet", ProfileType::custom, "RULE-SET,localer,DIRECT", false, 0},
        ReferenceCase{"nowhere", ProfileType::custom, "DOMAIN,example.com,DIRECT", false, 0},
        ReferenceCase{"notCustom", ProfileType::url, "RULE-SET,local,DIRECT", true, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ClashProvidersActionTest, AProxyProviderInAGroupsUseListReappliesWithTheGivenForce)
{
    Profile profile;
    profile.id = kProfileId;
    profile.type = ProfileType::custom;
    profile.label = "custom";
    storeProfile(profile);
    ProxyGroup group;
    group.profileId = kProfileId;
    group.id = 70;
    group.name = "G";
    // The group uses sub-a alone, so the calls below differ in whether their list contains that
    // name.
    group.use = QStringList{"sub-a"};
    store(ProxyGroupsCompanionExt::toCompanion(group, QStringLiteral("a")));
    currentProfileId = kProfileId;
    makeContainer();

    runTask(action().applyIfReferenced(ProviderKind::proxy, {"sub-b"}, true));
    EXPECT_TRUE(applies.isEmpty());
    runTask(action().applyIfReferenced(ProviderKind::proxy, {"sub-b", "sub-a"}, true));
    // One matching name in the list is enough, and two names still lead to a single apply. The
    // list holds the force flag of each apply in order.
    EXPECT_EQ(applies, QList<bool>{true});
    // The name matches the group's list, but the kind is rule, and no rule set of that name is
    // referenced.
    runTask(action().applyIfReferenced(ProviderKind::rule, {"sub-a"}, true));
    EXPECT_EQ(applies.size(), 1) << "a proxy provider is no rule set";
    // The profile action reaches it through its port.
    runTask(
        container->read(clashProvidersActionPortProvider)->applyIfReferenced(ProviderKind::proxy, {"sub-a"}, false));
    // The second entry is false, so the force flag is passed on as given and does not stick from
    // the earlier call.
    EXPECT_EQ(applies, (QList<bool>{true, false}));
}

} // namespace
