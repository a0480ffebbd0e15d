/*
 * Drives TovrinConfig through its main jobs: fetching the remote configuration, choosing an API
 * base, and keeping the sign-in record. A test plants faults on the fixture's service by path,
 * runs a coroutine to its end with runTask, then compares several places: the value returned, the
 * state in the config object, the preference store, the credential store, the requests seen and
 * the captured log. A config needs init() before its other calls, because init() is what loads the
 * cached document, the active API and the sign-in record. A second config built over the same
 * stores plays the part of the next start of the app.
 */
#include "service_fixture.h"

#include "common/settings/secret_store.h"
#include "support/log_capture.h"

#include <QUuid>

namespace tovrin {
namespace {

using test::runTask;
using test::spinFor;

class RemoteConfigFetch : public test::ServiceFixture {
public:
    [[nodiscard]] QString sealedDocument() const
    {
        return QString::fromStdString(standin::sealEnvelope(service_->document().dump(), test::standInOptions().keys));
    }
    // Parses the expected value with the same fromJson the fetch result is built from, so
    // comparisons check which document was adopted, not how its fields are read.
    [[nodiscard]] TovrinRemoteConfig servedDocument() const
    {
        return TovrinRemoteConfig::fromJson(service_->document());
    }
};

// Each row disturbs bucket-a alone. Sources are asked one after another, so the request list tells
// the outcome: one entry means bucket-a was adopted, two mean it was refused and bucket-b supplied
// the document.
TEST_F(RemoteConfigFetch, AdoptsTheFirstUsableDocumentAndCachesIt)
{
    const struct {
        const char *name;
        std::function<void(RemoteConfigFetch &)> arrange;
        QStringList requests;
    } cases[] = {
        {"a plain document with an empty api, then an envelope",
            [](RemoteConfigFetch &t) { t.fault("/bucket-a/config.json", "empty-api"); },
            {"GET /bucket-a/config.json", "GET /bucket-b/config.json"}},
        {"blanks before the marker",
            [](RemoteConfigFetch &t) {
                // The blank, newline and tab stand before an otherwise valid envelope. A marker
                // test on the raw first character would take this for broken JSON and go on to
                // bucket-b, adding a second request.
                t.fault("/bucket-a/config.json", "body", {{"body", (" \n\t" + t.sealedDocument()).toStdString()}});
            },
            {"GET /bucket-a/config.json"}},
        {"a plain document stays accepted", [](RemoteConfigFetch &t) { t.fault("/bucket-a/config.json", "plain"); },
            {"GET /bucket-a/config.json"}},
        {"a wrong tag", [](RemoteConfigFetch &t) { t.fault("/bucket-a/config.json", "wrong-tag"); },
            {"GET /bucket-a/config.json", "GET /bucket-b/config.json"}},
        {"a wrong key", [](RemoteConfigFetch &t) { t.fault("/bucket-a/config.json", "wrong-key"); },
            {"GET /bucket-a/config.json", "GET /bucket-b/config.json"}},
        {"a truncated envelope", [](RemoteConfigFetch &t) { t.fault("/bucket-a/config.json", "truncated"); },
            {"GET /bucket-a/config.json", "GET /bucket-b/config.json"}},
        {"a status other than 200",
            [](RemoteConfigFetch &t) {
                // 203 is a success status and the body is a valid envelope, so the status alone
                // can cause the refusal. A check for the whole 2xx range would wrongly adopt this
                // answer.
                t.fault("/bucket-a/config.json", "body", {{"status", 203}, {"body", t.sealedDocument().toStdString()}});
            },
            {"GET /bucket-a/config.json", "GET /bucket-b/config.json"}},
        {"a dropped connection", [](RemoteConfigFetch &t) { t.fault("/bucket-a/config.json", "drop"); },
            {"GET /bucket-a/config.json", "GET /bucket-b/config.json"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The service outlives a row, so faults and recorded requests are cleared first; otherwise
        // the previous row's requests would be counted in this one.
        service_->clearFaults();
        service_->clearRequests();
        // A new config and an emptied cache keep the document adopted by the previous row from
        // satisfying this one. The cache has to be removed before init(), which would load it.
        config_ = makeConfig();
        (void)runTask(preferences_->removeKey(TovrinConfig::cachedRemoteConfigKey));
        runTask(config_->init());
        c.arrange(*this);
        // Capture starts after init(), so the check for silence below covers the fetch alone.
        test::LogCapture log;
        const auto document = runTask(config_->fetchRemoteConfig());
        ASSERT_TRUE(document.has_value());
        EXPECT_EQ(*document, servedDocument());
        EXPECT_EQ(config_->remoteConfig(), document);
        EXPECT_EQ(config_->apiCandidates(), servedDocument().api);
        // The cache holds the parsed document written out again, not the body as received. An
        // envelope and a plain body therefore leave the same text in the store.
        EXPECT_EQ(storedText(TovrinConfig::cachedRemoteConfigKey), toJsonText(document->toJson()));
        EXPECT_EQ(seen(), c.requests);
        EXPECT_TRUE(log.lines().isEmpty()) << "a failed source is silent: " << log.lines().join('\n').toStdString();
    }
}

// Text in front of the marker makes the body count as plain JSON, and the envelope after "{} " is
// then trailing data that spoils the parse. With bucket-b answering 500 and no cache to return to,
// the result is empty and nothing may be stored.
TEST_F(RemoteConfigFetch, TheMarkerInTheMiddleIsPlainJsonAndFails)
{
    runTask(config_->init());
    fault("/bucket-a/config.json", "body", {{"body", ("{} " + sealedDocument()).toStdString()}});
    fault("/bucket-b/config.json", "status", {{"status", 500}});
    EXPECT_EQ(runTask(config_->fetchRemoteConfig()), std::nullopt);
    EXPECT_EQ(config_->remoteConfig(), std::nullopt);
    EXPECT_EQ(storedText(TovrinConfig::cachedRemoteConfigKey), std::nullopt);
}

TEST_F(RemoteConfigFetch, AllSourcesFailingReturnTheCacheAfterTryingItsBackupsOnce)
{
    TovrinRemoteConfig cached;
    cached.api = {"https://cached.example"};
    // The second backup repeats a source that is also configured. It must not be asked twice,
    // which is why bucket-a appears once in the expected requests.
    cached.backupOss = {origin() + "/bucket-c/config.json", origin() + "/bucket-a/config.json"};
    cached.notice = "kept";
    (void)runTask(preferences_->setText(TovrinConfig::cachedRemoteConfigKey, toJsonText(cached.toJson())));
    // The cache is read by init(), so the new config is built and started only after the cached
    // text has been written.
    config_ = makeConfig();
    runTask(config_->init());
    ASSERT_EQ(config_->remoteConfig(), cached);

    // The pattern covers all three buckets, so no source can supply a document and the cached one
    // has to come back unchanged.
    fault("/bucket-*", "status", {{"status", 503}});
    EXPECT_EQ(runTask(config_->fetchRemoteConfig()), cached);
    // The order matters: the configured sources a and b come first, then the backup c named by the
    // cached document.
    EXPECT_EQ(
        seen(), (QStringList{"GET /bucket-a/config.json", "GET /bucket-b/config.json", "GET /bucket-c/config.json"}));
    EXPECT_EQ(config_->remoteConfig(), cached);
}

// A bad master key rules out sealed documents but not plain ones. The same config object first
// gets nothing from the envelopes, then adopts bucket-a once it serves plain JSON.
TEST_F(RemoteConfigFetch, RefusesEnvelopesUnderAnUnusableKey)
{
    ServiceSettings broken = settings();
    broken.masterKey = "too-short";
    TovrinConfig config(*preferences_, secrets_, broken);
    runTask(config.init());
    test::LogCapture log;
    EXPECT_EQ(runTask(config.fetchRemoteConfig()), std::nullopt);
    // One line is expected for the whole fetch, not one for each source tried.
    EXPECT_EQ(log.lines().size(), 1);
    fault("/bucket-a/config.json", "plain");
    EXPECT_TRUE(runTask(config.fetchRemoteConfig()).has_value());
}

TEST(ServiceAddresses, OnlyHttpsOrPlainHttpToThisMachineIsAccepted)
{
    // Plain http passes for localhost, the IPv6 loopback and the 127 range, not just its usual
    // first address. One row has a host name that merely begins with loopback digits; comparing
    // prefixes would accept it, so the host must be judged as a whole. The upper-case row shows
    // that the scheme is matched without regard to case.
    const struct {
        const char *address;
        bool accepted;
    } cases[] = {
        {"https://api.example/edge", true},
        {"HTTPS://api.example", true},
        {"http://127.0.0.1:8080/edge-a", true},
        {"http://127.9.9.9", true},
        {"http://[::1]:8080", true},
        {"http://localhost:8080", true},
        {"http://203.0.113.5/edge", false},
        {"http://api.example", false},
        {"http://127.0.0.1.evil.example", false},
        {"ftp://api.example", false},
        {"not an address", false},
        {"", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(isAcceptedServiceAddress(QString::fromLatin1(c.address)), c.accepted) << c.address;
    }
}

TEST_F(RemoteConfigFetch, PlainHttpAddressesElsewhereAreDroppedFromTheDocument)
{
    runTask(config_->init());
    Json document = service_->document();
    const QString local = origin() + "/edge-a";
    // Three bases, of which the first is plain http to another host. The other two must survive in
    // their original order, since one bad entry does not spoil the document.
    document["api"] = {"http://203.0.113.9/edge", local.toStdString(), "https://api.example"};
    document["backup_oss"] = {"http://198.51.100.7/config.json"};
    fault("/bucket-a/config.json", "body", {{"body", document.dump()}});
    test::LogCapture log;
    const auto adopted = runTask(config_->fetchRemoteConfig());
    ASSERT_TRUE(adopted.has_value());
    EXPECT_EQ(config_->apiCandidates(), (QStringList{local, "https://api.example"}));
    EXPECT_TRUE(adopted->backupOss.isEmpty());
    // Each dropped address gets its own line, cut down to scheme and host: the path "/edge" from
    // the document is absent from the logged text.
    EXPECT_EQ(log.lines(),
        (QStringList{"[APP] service API base dropped: only https, or http to this machine, is accepted: "
                     "http://203.0.113.9",
            "[APP] service configuration backup dropped: only https, or http to this machine, is accepted: "
            "http://198.51.100.7"}));

    // Only the accepted ones were cached.
    EXPECT_EQ(storedText(TovrinConfig::cachedRemoteConfigKey), toJsonText(adopted->toJson()));
}

TEST_F(RemoteConfigFetch, PlainHttpAddressesElsewhereAreDroppedFromTheSettingsAndTheStore)
{
    (void)runTask(preferences_->setText(TovrinConfig::activeApiKey, "http://203.0.113.9/edge"));
    ServiceSettings mixed = settings();
    mixed.configUrls.prepend("http://198.51.100.7/config.json");
    // Capture begins before the config is constructed, so a line logged by the constructor counts
    // as well as one logged by init().
    test::LogCapture log;
    TovrinConfig config(*preferences_, secrets_, mixed);
    runTask(config.init());
    EXPECT_EQ(config.activeApi(), QString());
    // Two lines for two dropped addresses: the configured source put in front of the list, and the
    // active API read from the store.
    EXPECT_EQ(log.lines().size(), 2) << log.lines().join('\n').toStdString();

    (void)runTask(config.fetchRemoteConfig());
    EXPECT_EQ(seen(), QStringList{"GET /bucket-a/config.json"});

    // A route picked by hand follows the same rule.
    runTask(config.setActiveApi("http://203.0.113.9/edge"));
    EXPECT_EQ(config.activeApi(), QString());
    // An accepted address is stored in cleaned form: "/edge-b/" becomes "/edge-b".
    runTask(config.setActiveApi(origin() + "/edge-b/"));
    EXPECT_EQ(config.activeApi(), origin() + "/edge-b");
}

// Trimming blanks and cutting a trailing slash can leave nothing, as " / " first becomes "/" and
// then an empty text. That is a request to clear the active API, not a refused address, so it must
// not log a line about one.
TEST_F(RemoteConfigFetch, ATextThatCleansToEmptyClearsTheActiveApi)
{
    TovrinConfig config(*preferences_, secrets_, settings());
    runTask(config.init());
    for (const QString &text : {QStringLiteral("/"), QStringLiteral(" / "), QStringLiteral(""), QStringLiteral("  ")}) {
        SCOPED_TRACE(text.toStdString());
        // A real base is set again in each round; without it, later rounds would find the API
        // already empty and prove nothing.
        runTask(config.setActiveApi(origin() + "/edge-b"));
        ASSERT_EQ(config.activeApi(), origin() + "/edge-b");
        test::LogCapture log;
        runTask(config.setActiveApi(text));
        EXPECT_EQ(config.activeApi(), QString());
        // The key stays in the store with an empty text. This differs from a removed key, which
        // reads as std::nullopt.
        EXPECT_EQ(storedText(TovrinConfig::activeApiKey), QString());
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
    }
}

// --- the race of API bases ---

class ApiRace : public test::ServiceFixture {
public:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        runTask(config_->init());
    }
    [[nodiscard]] QString base(const char *name) const { return origin() + "/" + name; }
    // The fault sits on the path the race requests for a base, so the delay holds back the probe
    // of this candidate and leaves the other candidates alone.
    void slowProbe(const char *name, int delayMs)
    {
        fault("/" + QString::fromLatin1(name) + "/api/v1/guest/comm/config", "slow", {{"delay_ms", delayMs}});
    }
    void failingProbe(const char *name)
    {
        fault("/" + QString::fromLatin1(name) + "/api/v1/guest/comm/config", "status", {{"status", 500}});
    }
};

TEST_F(ApiRace, TheFirst200WinsAndStaysWhenAnEarlierCandidateAnswersLater)
{
    // Wide margins: the suites run in parallel on a loaded machine.
    slowProbe("edge-a", 1500);
    slowProbe("edge-c", 1500);
    // The winner is listed second and with a slash. Neither its place in the list nor the slash
    // may affect the result, which is the cleaned base.
    const QString winner = runTask(config_->selectFastestApi({base("edge-a"), base("edge-b") + "/", base("edge-c")}));
    EXPECT_EQ(winner, base("edge-b"));
    // Waiting 1800 ms outlasts the 1500 ms delays, so the slow candidates have had time to answer.
    // A late answer that still replaced the winner would show in the two checks below.
    spinFor(std::chrono::milliseconds(1800));
    EXPECT_EQ(config_->activeApi(), base("edge-b"));
    EXPECT_EQ(storedText(TovrinConfig::activeApiKey), base("edge-b"));
}

// When no probe succeeds, the active API is kept only if the candidate list contains exactly that
// text; otherwise the first candidate is taken. The result also becomes the stored active API, as
// the last check in the loop shows.
TEST_F(ApiRace, AllFailingFallsBackToTheActiveOneAsListedElseTheFirst)
{
    const struct {
        const char *name;
        QString active;
        QString expected;
    } cases[] = {
        {"active and listed", base("edge-c"), base("edge-c")},
        {"active but listed with a slash", base("edge-b"), base("edge-a")},
        {"another active", base("elsewhere"), base("edge-a")},
        {"none active", QString(), base("edge-a")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service_->clearFaults();
        for (const char *name : {"edge-a", "edge-b", "edge-c"}) {
            failingProbe(name);
        }
        runTask(config_->setActiveApi(c.active));
        // The raw entries are what the active API is compared with, so "edge-b/" does not match an
        // active "edge-b" and the first entry wins. That entry carries a trailing blank, yet the
        // result is the cleaned "edge-a".
        const QStringList candidates{base("edge-a") + " ", base("edge-b") + "/", base("edge-c")};
        EXPECT_EQ(runTask(config_->selectFastestApi(candidates)), c.expected);
        EXPECT_EQ(storedText(TovrinConfig::activeApiKey), c.expected);
    }
}

TEST_F(ApiRace, NoAnswerWithinTheCapGivesTheFallbackAtTheCap)
{
    // The cap is 200 ms and the probes take 5 s, so no answer can arrive in time. The 3 s limit
    // given to runTask fails the test if the race waits for the probes instead of its own cap.
    config_->setRaceLimit(std::chrono::milliseconds(200));
    for (const char *name : {"edge-a", "edge-b"}) {
        slowProbe(name, 5'000);
    }
    EXPECT_EQ(
        runTask(config_->selectFastestApi({base("edge-a"), base("edge-b")}), std::chrono::seconds(3)), base("edge-a"));
}

TEST_F(ApiRace, OneCandidateIsTakenWithoutAProbeAndTrailingSlashesAreCleaned)
{
    // Cleaning trims blanks and removes a single trailing slash: "edge-a//" keeps one of its two.
    // Code that compares bases must not assume that all of them are gone.
    const struct {
        QString candidate;
        QString expected;
    } cases[] = {
        {base("edge-a") + "/", base("edge-a")},
        {base("edge-a") + "//", base("edge-a") + "/"},
        {"  " + base("edge-b") + "  ", base("edge-b")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(runTask(config_->selectFastestApi({c.candidate})), c.expected);
        EXPECT_EQ(config_->activeApi(), c.expected);
    }
    // Checked before any race with two candidates, since that one does send probes.
    EXPECT_TRUE(seen().isEmpty());
    // No candidates change nothing.
    EXPECT_EQ(runTask(config_->selectFastestApi({})), base("edge-b"));
    // Probes go to the cleaned candidates.
    failingProbe("edge-a");
    // With edge-a failing, edge-b has to win by its own probe. The slash is cut before the probe
    // path is added, so the request has no double slash.
    EXPECT_EQ(runTask(config_->selectFastestApi({base("edge-a") + "/", base("edge-b") + "/"})), base("edge-b"));
    EXPECT_TRUE(seen().contains("GET /edge-b/api/v1/guest/comm/config"));
}

// --- the sign-in record ---

/// Reads what it holds, refuses every write.
class WriteRefusingSecretStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString entry) override { return inner.read(entry); }
    // The co_return after the throw is not reached, but it makes this function a coroutine. The
    // exception is then kept in the task and appears when the caller awaits it, as a failure of a
    // real asynchronous write would.
    QCoro::Task<void> write(QString, QString) override
    {
        throw SecretStoreError("the keyring refused the write");
        co_return;
    }
    QCoro::Task<void> remove(QString entry) override { return inner.remove(entry); }
    MemorySecretStore inner;
};

/// Refuses to remove while `refusing` is set.
class RemoveRefusingSecretStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString entry) override { return inner.read(entry); }
    QCoro::Task<void> write(QString entry, QString secret) override { return inner.write(entry, secret); }
    QCoro::Task<void> remove(QString entry) override
    {
        // Thrown inside a coroutine, thanks to the co_await below, so the failure reaches the
        // caller on awaiting the task. The inner store is left untouched and the record can still
        // be read.
        if (refusing) {
            throw SecretStoreError("the keyring refused the removal");
        }
        co_await inner.remove(entry);
    }
    MemorySecretStore inner;
    bool refusing = true;
};

class SignInRecord : public test::ServiceFixture {
public:
    // The token and the bearer text are distinctive so that tests can search captured logs for
    // them and show that neither was written there.
    const AuthData record{"sub-token-1", false, "Bearer sign-in-secret"};
    [[nodiscard]] QString recordText() const { return toJsonText(record.toJson()); }
};

TEST_F(SignInRecord, SavedToTheCredentialStoreAndReadBack)
{
    runTask(config_->init());
    // The blanks and newline around the address are trimmed before it is stored.
    runTask(config_->saveAuthData(record, "  user@example.com \n"));
    EXPECT_TRUE(config_->isLoggedIn());
    EXPECT_EQ(secrets_->entries().value(TovrinConfig::authDataEntry), recordText());
    EXPECT_EQ(storedText(TovrinConfig::authDataEntry), std::nullopt) << "never in the preference file";
    EXPECT_EQ(storedText(TovrinConfig::userEmailKey), "user@example.com");

    // An empty e-mail means that none was given, so the known one is kept and not overwritten.
    runTask(config_->saveAuthData(record, ""));
    EXPECT_EQ(config_->userEmail(), "user@example.com");
    EXPECT_EQ(storedText(TovrinConfig::userEmailKey), "user@example.com");

    auto fresh = makeConfig();
    runTask(fresh->init());
    EXPECT_EQ(fresh->authData(), record);
    EXPECT_EQ(fresh->userEmail(), "user@example.com");

    // Signing out removes the credential but keeps the e-mail address, which outlives the session.
    runTask(fresh->clearAuthData());
    EXPECT_FALSE(fresh->isLoggedIn());
    EXPECT_FALSE(secrets_->entries().contains(TovrinConfig::authDataEntry));
    EXPECT_EQ(fresh->userEmail(), "user@example.com");
}

TEST_F(SignInRecord, RoundTripsThroughTheRealKeychain)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        GTEST_SKIP() << "no D-Bus session: run through scripts/test";
    }
    // A random service name for each run keeps the test away from real entries and from other runs
    // sharing the same keychain.
    auto keychain = std::make_shared<QtKeychainSecretStore>(
        "TovrinVPN-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces));
    auto config = makeConfig(keychain);
    runTask(config->init());
    runTask(config->saveAuthData(record, "user@example.com"));
    auto fresh = makeConfig(keychain);
    runTask(fresh->init());
    EXPECT_EQ(fresh->authData(), record);
    runTask(fresh->clearAuthData());
    EXPECT_EQ(runTask(keychain->read(TovrinConfig::authDataEntry)), std::nullopt);
}

// Both stores hold the record while reading the credential store fails. If that failure were taken
// for a missing record, the old preference copy would be adopted and moved; instead this run stays
// signed out and both copies remain.
TEST_F(SignInRecord, AFailedReadIsNotAMissingRecord)
{
    runTask(secrets_->write(TovrinConfig::authDataEntry, recordText()));
    (void)runTask(preferences_->setText(TovrinConfig::authDataEntry, recordText()));
    secrets_->setRefusing(true);
    test::LogCapture log;
    runTask(config_->init());
    EXPECT_FALSE(config_->isLoggedIn());
    secrets_->setRefusing(false);
    EXPECT_EQ(secrets_->entries().value(TovrinConfig::authDataEntry), recordText()) << "nothing deleted";
    EXPECT_EQ(storedText(TovrinConfig::authDataEntry), recordText()) << "nothing moved";
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().contains("signed out for this run"));
    EXPECT_FALSE(log.contains("sign-in-secret"));

    auto fresh = makeConfig();
    runTask(fresh->init());
    EXPECT_EQ(fresh->authData(), record) << "the next start reads it again";
}

TEST_F(SignInRecord, TheOldPreferenceRecordMovesOnceAfterAConfirmedWrite)
{
    (void)runTask(preferences_->setText(TovrinConfig::authDataEntry, recordText()));
    // With writes refused, the move cannot be confirmed. The old copy must then stay, or the only
    // stored record would be lost.
    auto refusing = std::make_shared<WriteRefusingSecretStore>();
    {
        test::LogCapture log;
        auto config = makeConfig(refusing);
        runTask(config->init());
        EXPECT_EQ(config->authData(), record) << "signed in for this run";
        EXPECT_EQ(storedText(TovrinConfig::authDataEntry), recordText()) << "kept for the next start";
        EXPECT_FALSE(log.contains("sign-in-secret"));
        EXPECT_TRUE(log.contains("move to the credential store failed"));
    }
    runTask(config_->init());
    EXPECT_EQ(config_->authData(), record);
    EXPECT_EQ(secrets_->entries().value(TovrinConfig::authDataEntry), recordText());
    EXPECT_EQ(storedText(TovrinConfig::authDataEntry), std::nullopt);

    // The credential store now gets a different record, so the next start shows which source it
    // used.
    runTask(secrets_->write(TovrinConfig::authDataEntry, toJsonText(AuthData{"t2", true, "Bearer 2"}.toJson())));
    auto again = makeConfig();
    runTask(again->init());
    EXPECT_EQ(again->authData(), (AuthData{"t2", true, "Bearer 2"})) << "the credential store wins from now on";
}

TEST_F(SignInRecord, AFailedSaveIsLoggedAndTheSignInHoldsForTheRun)
{
    auto refusing = std::make_shared<WriteRefusingSecretStore>();
    auto config = makeConfig(refusing);
    runTask(config->init());
    test::LogCapture log;
    runTask(config->saveAuthData(record, "user@example.com"));
    EXPECT_TRUE(config->isLoggedIn());
    EXPECT_TRUE(log.contains("tovrin sign-in save failed"));
    EXPECT_FALSE(log.contains("sign-in-secret"));
    EXPECT_FALSE(log.contains("sub-token-1"));
}

TEST_F(SignInRecord, ASignOutThatCannotRemoveTheRecordIsFinishedAtTheNextStart)
{
    auto store = std::make_shared<RemoveRefusingSecretStore>();
    // Written through the inner store, so the record is already there when the config starts.
    runTask(store->inner.write(TovrinConfig::authDataEntry, recordText()));
    auto config = makeConfig(store);
    runTask(config->init());
    ASSERT_TRUE(config->isLoggedIn());
    {
        test::LogCapture log;
        // The false result reports that the record is still stored, although the session in memory
        // has ended.
        EXPECT_FALSE(runTask(config->clearAuthData()));
        EXPECT_FALSE(config->isLoggedIn()) << "signed out for this run";
        EXPECT_TRUE(log.contains("tovrin sign-in removal failed"));
    }

    // The next start still cannot remove it: signed out all the same.
    {
        test::LogCapture log;
        auto next = makeConfig(store);
        // The record is still readable here, so staying signed out depends on the unfinished
        // sign-out having been remembered across starts.
        runTask(next->init());
        EXPECT_FALSE(next->isLoggedIn());
        EXPECT_TRUE(log.contains("tovrin sign-out still not finished"));
        EXPECT_TRUE(store->inner.entries().contains(TovrinConfig::authDataEntry));
    }

    // Once the store removes again, the start finishes the sign-out.
    store->refusing = false;
    auto later = makeConfig(store);
    runTask(later->init());
    EXPECT_FALSE(later->isLoggedIn());
    EXPECT_FALSE(store->inner.entries().contains(TovrinConfig::authDataEntry));
    // The pending mark must go once the removal succeeds; a leftover mark would make later starts
    // sign out again.
    EXPECT_EQ(storedText(TovrinConfig::signOutPendingKey), std::nullopt);
}

// Removal keeps failing in this store, so the sign-out stays pending. Saving a new record has to
// cancel it; otherwise the next init() would treat the new sign-in as the one to be removed.
TEST_F(SignInRecord, SigningInAgainAfterAnUnfinishedSignOutHolds)
{
    auto store = std::make_shared<RemoveRefusingSecretStore>();
    auto config = makeConfig(store);
    runTask(config->init());
    runTask(config->saveAuthData(record, "user@example.com"));
    EXPECT_FALSE(runTask(config->clearAuthData()));
    runTask(config->saveAuthData(record, "user@example.com"));

    auto next = makeConfig(store);
    runTask(next->init());
    EXPECT_EQ(next->authData(), record);
}

TEST_F(SignInRecord, UnreadableRecordsAreAbsentAndClearingAppDataSignsOut)
{
    // Three ways to be unreadable: text that is not JSON, JSON that is not an object, and an
    // object whose text field holds a number. Each counts as no record, and init() must not fail.
    for (const QString &text :
        {QStringLiteral("{not json"), QStringLiteral("[]"), QStringLiteral("{\"auth_data\": 5}")}) {
        runTask(secrets_->write(TovrinConfig::authDataEntry, text));
        auto config = makeConfig();
        runTask(config->init());
        EXPECT_FALSE(config->isLoggedIn()) << text.toStdString();
    }
    runTask(config_->init());
    runTask(config_->saveAuthData(record, "user@example.com"));
    // The call goes to the preferences, yet the record in the credential store must disappear too;
    // otherwise clearing the app data would leave the user signed in.
    runTask(preferences_->clearPreferences());
    EXPECT_FALSE(secrets_->entries().contains(TovrinConfig::authDataEntry));
}

} // namespace
} // namespace tovrin
