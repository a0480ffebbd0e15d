// The profiles action against a real stand-in core and a real database.

#include "base/message_exception.h"
#include "base/string_ext.h"
#include "base/yaml_reader.h"
#include "common/local_http_server.h"
#include "core/records/age_secret_key_required_exception.h"
#include "profiles_fixture.h"
#include "providers/actions/updating_action.h"
#include "providers/app.h"
#include "stand_in_service.h"
#include "support/printers.h"
#include "support/trusted_certificate.h"

#include <QFile>
#include <QFileInfo>

using namespace tovrin;
using namespace tovrin::test;
using namespace std::chrono_literals;

namespace {

// A small valid config with one proxy, a, and one group, G. Tests compare the stored file with it
// byte for byte, so a download must be written unchanged.
const QByteArray kProfileSubscription
    = "proxies:\n"
      "  - {name: a, type: ss, server: 127.0.0.1, port: 9, cipher: aes-128-gcm, password: x}\n"
      "proxy-groups:\n"
      "  - {name: G, type: select, proxies: [a]}\n";

// The fragment becomes the proxy's name and is inserted as given, without percent-encoding. Both
// values go into one arg() call, which replaces in a single pass, so a percent sign in the first
// value is not taken for the second placeholder.
QString vlessLink(const QString &fragment, const QString &server = QStringLiteral("198.51.100.1"))
{
    return QStringLiteral("vless://0b6d7c4e@%1:443?sni=example.com#%2").arg(server, fragment);
}

// A file that cannot be opened reads as empty, the same as an empty file. Tests that depend on a
// fixture therefore assert that the content is not empty before using it.
QByteArray profileFileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Expects a proxies list whose entries have text names: the config is const, so a missing key is
// not created on lookup, and a name of another type makes get() throw. The order of the file is
// kept, which lets tests check the numbering of names.
QStringList proxyNamesIn(const QString &path)
{
    QStringList names;
    const Json config = readYaml(profileFileContent(path));
    for (const Json &proxy : config["proxies"]) {
        names.append(QString::fromStdString(proxy["name"].get<std::string>()));
    }
    return names;
}

QString ageFixture(const QString &name)
{
    return QStringLiteral(TOVRIN_TEST_DATA "/../stand_in_core/fixtures/") + name;
}

// Trimming removes the line end of the key file, so the text can be compared directly with the key
// stored in a profile.
QString ageFixtureText(const QString &name)
{
    return QString::fromUtf8(profileFileContent(ageFixture(name))).trimmed();
}

// Gives the profile a fixed id, so a test can find its row and its file without asking the action
// for them.
Profile urlProfileOf(std::int64_t id, const QString &url, const QString &label = {})
{
    Profile profile = Profile::normal(label, url);
    profile.id = id;
    return profile;
}

class ProfilesActionTest : public ProfilesActionFixture { };

/// The stand-in service over TLS, with a certificate of its own.
std::unique_ptr<standin::StandInService> tlsService()
{
    standin::StandInService::Options options;
    options.tls = true;
    auto service = std::make_unique<standin::StandInService>(options);
    service->start();
    return service;
}

TEST(LinkProxyName, TakesTheTrimmedNameElseTheServerElseTheType)
{
    // A name that is only a dash and digits counts as no name, so "-2" gives the server and "-12"
    // without a server gives the type. A lone "-" and "a-2" are kept as they are. A blank name is
    // passed over after trimming, and the number 7 is turned into text.
    const struct {
        Json proxy;
        QString name;
    } cases[] = {
        {Json{{"name", "HK"}, {"server", "s"}}, "HK"},
        {Json{{"name", "  HK 1 "}, {"server", "s"}}, "HK 1"},
        {Json{{"name", "-2"}, {"server", "198.51.100.9"}}, "198.51.100.9"},
        {Json{{"name", "-"}, {"server", "s"}}, "-"},
        {Json{{"name", "a-2"}, {"server", "s"}}, "a-2"},
        {Json{{"name", " "}, {"server", "s"}, {"type", "vless"}}, "s"},
        {Json{{"server", "s"}, {"type", "vless"}}, "s"},
        {Json{{"type", "vless"}}, "vless"},
        {Json{{"name", "-12"}, {"type", "trojan"}}, "trojan"},
        {Json{{"name", 7}, {"server", "s"}}, "7"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.proxy.dump());
        EXPECT_EQ(linkProxyName(row.proxy), row.name);
    }
}

TEST_F(ProfilesActionTest, AShareLinkBecomesAFileProfileOnTheProfilesPage)
{
    // Starting two pages deep and on the home page makes both effects visible: one pop to the
    // first page and a switch to the profiles page.
    navigator_.depth = 2;
    container_->notifier(currentPageLabelProvider).set(PageLabel::home);
    runTask(action().addProfileFromLink(vlessLink(QStringLiteral("HK"))), 15s);
    drain();

    ASSERT_EQ(profiles().size(), 1);
    const Profile profile = profiles().first();
    EXPECT_EQ(profile.type, ProfileType::file);
    EXPECT_EQ(profile.url, QString());
    EXPECT_EQ(profile.label, QStringLiteral("HK"));
    EXPECT_TRUE(profile.lastUpdateDate.has_value());
    EXPECT_EQ(proxyNamesIn(profilePath(profile.id)), QStringList{"HK"});
    // The list was empty before, so the new profile also becomes the current one.
    EXPECT_EQ(currentId(), profile.id);
    EXPECT_EQ(navigator_.popsToFirst, 1);
    EXPECT_EQ(container_->read(currentPageLabelProvider), PageLabel::profiles);
    EXPECT_TRUE(global_.failures.isEmpty());
}

TEST_F(ProfilesActionTest, AnyOtherLinkBecomesAUrlProfileAndATwoLineTextIsNoShareLink)
{
    LocalHttpServer server([](const SeenRequest &) { return CannedReply{httpResponse(200, kProfileSubscription)}; });
    runTask(action().addProfileFromLink(server.url(QStringLiteral("/sub"))), 15s);
    drain();
    ASSERT_EQ(profiles().size(), 1);
    EXPECT_EQ(profiles().first().type, ProfileType::url);
    EXPECT_EQ(profiles().first().url, server.url(QStringLiteral("/sub")));
    EXPECT_EQ(profileFileContent(profilePath(profiles().first().id)), kProfileSubscription);

    // Each line would be a share link by itself, but the line break between them makes the whole
    // text fail the share link check, so it goes down the download path.
    const QString twoLines = vlessLink(QStringLiteral("A")) + QLatin1Char('\n') + vlessLink(QStringLiteral("B"));
    EXPECT_FALSE(StringExtension::isShareLink(twoLines));
    runTask(action().addProfileFromLink(twoLines), 15s);
    drain();
    // Taken as a subscription address, it fails to download and nothing is stored.
    EXPECT_EQ(profiles().size(), 1);
    // The single report belongs to the two-line text; the first link was added without one.
    ASSERT_EQ(global_.failures.size(), 1);
    EXPECT_EQ(global_.failures.first().title, QStringLiteral("Add profile"));
}

TEST_F(ProfilesActionTest, ABadLinkShowsWhyAndStoresNothing)
{
    // A user name that percent-decodes to bytes that are not UTF-8 is a bad
    // link like any other.
    runTask(action().addProfileFromLink(QStringLiteral("http://[bad")), 15s);
    runTask(action().addProfileFromLink(QStringLiteral("https://%91@example.com/")), 15s);
    drain();
    EXPECT_TRUE(profiles().isEmpty());
    EXPECT_EQ(global_.shownTexts(),
        (QStringList{"not a valid URL", "the user name or password is not valid UTF-8 once percent-decoded"}));
    for (const FailureReport &failure : global_.failures) {
        EXPECT_EQ(failure.title, QStringLiteral("Add profile"));
    }
}

TEST_F(ProfilesActionTest, AnHttpsLinkIsDownloadedOverVerifiedTlsAndStoredAsAUrlProfile)
{
    // A server whose certificate nobody trusts: the download fails and
    // nothing is stored.
    const auto untrusted = tlsService();
    const QString refused = QString::fromStdString(untrusted->subscribeUrl(standin::StandInService::demoEmail));
    // Makes sure the refused link really is https; over plain http the download would not exercise
    // the certificate check.
    ASSERT_TRUE(refused.startsWith(QStringLiteral("https://127.0.0.1:")));
    runTask(action().addProfileFromLink(refused), 15s);
    drain();
    EXPECT_TRUE(profiles().isEmpty());
    ASSERT_EQ(global_.failures.size(), 1);
    EXPECT_EQ(global_.failures.first().title, QStringLiteral("Add profile"));

    // Trusted, the subscription comes over TLS with its name and usage.
    const auto service = tlsService();
    // The certificate is accepted for as long as this object lives, so it needs a name: an unnamed
    // temporary would be gone before the download. It covers the second service, which has a
    // certificate of its own.
    const test::TrustedCertificate trust(service->certificatePem());
    const QString link = QString::fromStdString(service->subscribeUrl(standin::StandInService::demoEmail));
    runTask(action().addProfileFromLink(link), 15s);
    drain();
    ASSERT_EQ(profiles().size(), 1);
    const Profile profile = profiles().first();
    EXPECT_EQ(profile.type, ProfileType::url);
    EXPECT_EQ(profile.url, link);
    // The label is the file name the server gives.
    EXPECT_EQ(profile.label, QStringLiteral("Tovrin VPN.yaml"));
    ASSERT_TRUE(profile.subscriptionInfo.has_value());
    // The usage total is in bytes: 100 times 1024 cubed is 107,374,182,400. The LL suffix on the
    // first factor makes the whole product 64-bit, as the result does not fit into 32 bits.
    EXPECT_EQ(profile.subscriptionInfo->total, 100LL * 1024 * 1024 * 1024);
    // The first two entries carry usage and expiry text in place of a server name. They are
    // proxies in the config like the others and are kept in order.
    EXPECT_EQ(proxyNamesIn(profilePath(profile.id)),
        (QStringList{"剩余流量：100 GB", "Expire: 2027-01-01", "🇯🇵 Tokyo 01", "🇸🇬 Singapore 01", "🇺🇸 Los Angeles 01",
            "🇭🇰 HK-01"}));
    EXPECT_EQ(currentId(), profile.id);
    // Still the one failure from the refused download, so the second link added none.
    EXPECT_EQ(global_.failures.size(), 1);
    const std::vector<standin::SeenRequest> seen = service->requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.front().path, "/api/v1/client/subscribe");
}

TEST_F(ProfilesActionTest, DecodedProxiesGetNamesNoOtherHasAndTheProfileItsLabel)
{
    // The first HK keeps its name and the repeats become HK-01 and HK-02. DIRECT and GLOBAL are
    // taken from the start, so even their first use gets -01. One proxy lends the profile its
    // final name, after fallback and numbering; several give the first name plus the count of all
    // proxies.
    const struct {
        QStringList links;
        QStringList names;
        QString label;
    } cases[] = {
        {{vlessLink("HK")}, {"HK"}, "HK"},
        {{vlessLink("HK"), vlessLink("HK"), vlessLink("HK")}, {"HK", "HK-01", "HK-02"}, "HK and others (3 proxies)"},
        {{vlessLink("DIRECT"), vlessLink("GLOBAL")}, {"DIRECT-01", "GLOBAL-01"}, "DIRECT-01 and others (2 proxies)"},
        {{vlessLink("-2", "198.51.100.9")}, {"198.51.100.9"}, "198.51.100.9"},
        {{vlessLink("", "198.51.100.8")}, {"198.51.100.8"}, "198.51.100.8"},
    };
    std::int64_t id = 100;
    for (const auto &row : cases) {
        SCOPED_TRACE(row.links.join(' ').toStdString());
        Profile profile = Profile::normal();
        // Each row gets an id of its own, so the names read back come from this row's file and not
        // from an earlier one.
        profile.id = ++id;
        const Profile saved = runTask(action().fromShareLinks(profile, row.links), 15s);
        EXPECT_EQ(saved.label, row.label);
        EXPECT_EQ(proxyNamesIn(profilePath(saved.id)), row.names);
    }
    // A label of the profile's own wins.
    Profile named = Profile::normal(QStringLiteral("Mine"));
    named.id = ++id;
    EXPECT_EQ(
        runTask(action().fromShareLinks(named, {vlessLink("HK"), vlessLink("JP")}), 15s).label, QStringLiteral("Mine"));
}

TEST_F(ProfilesActionTest, ALinkWithoutProxiesFailsWithItsOwnText)
{
    // The link lacks the user part before the host, so no proxy can be made of it. If nothing is
    // readable the message is general; if some links are, it lists the bad one, and the whole
    // request still fails with HK left out.
    const QString unreadable = QStringLiteral("vless://198.51.100.1:443#nouser");
    const struct {
        QStringList links;
        QString message;
    } cases[] = {
        {{unreadable}, "No proxy could be read from the links"},
        {{vlessLink("HK"), unreadable}, "No proxy could be read from " + unreadable},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.links.join(' ').toStdString());
        Profile profile = Profile::normal();
        profile.id = 7;
        try {
            (void)runTask(action().fromShareLinks(profile, row.links), 15s);
            // Reached just when nothing was thrown. It records the failure without leaving the
            // test, so the file check below still runs.
            ADD_FAILURE() << "no failure";
        } catch (const MessageException &error) {
            EXPECT_EQ(error.message(), row.message);
        }
        // Neither row may leave a file, not even the one with a readable link, which is also why
        // both can share id 7.
        EXPECT_FALSE(QFileInfo::exists(profilePath(7)));
    }
}

TEST_F(ProfilesActionTest, AnAgeEncryptedSubscriptionAsksForTheKeyOnce)
{
    const QByteArray encrypted = profileFileContent(ageFixture(QStringLiteral("profile.age")));
    ASSERT_FALSE(encrypted.isEmpty());
    LocalHttpServer server([&](const SeenRequest &) { return CannedReply{httpResponse(200, encrypted)}; });
    // Passed as a callable because the download may run twice: first with the profile as it is,
    // then with a copy that carries the entered key. Taking the profile by value keeps those runs
    // apart.
    const auto download = [this](Profile profile) { return action().download(profile); };
    enum class Outcome { keyRequired, otherFailure, stored };
    const struct {
        const char *name;
        std::optional<QString> answer;
        Outcome outcome;
    } cases[] = {
        {"dismissed", std::nullopt, Outcome::keyRequired},
        {"blank", QStringLiteral("   "), Outcome::keyRequired},
        {"wrong key", ageFixtureText(QStringLiteral("other_identity.txt")), Outcome::otherFailure},
        {"right key", QStringLiteral("  ") + ageFixtureText(QStringLiteral("test_identity.txt")) + QStringLiteral("\n"),
            Outcome::stored},
    };
    std::int64_t id = 200;
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        host_->prompts = 0;
        // The second answer is there so that a repeated prompt would show up in the count. Even
        // after a wrong key the user is asked once.
        host_->answers = {row.answer, QStringLiteral("never asked twice")};
        const Profile profile = urlProfileOf(++id, server.url(QStringLiteral("/age")));
        // Starts as stored and is changed just by a catch below, so a run without an exception
        // counts as success.
        Outcome outcome = Outcome::stored;
        std::optional<Profile> result;
        try {
            result = runTask(action().withAgeSecretKey(profile, download), 15s);
        } catch (const AgeSecretKeyRequiredException &) {
            outcome = Outcome::keyRequired;
        } catch (const std::exception &) {
            outcome = Outcome::otherFailure;
        }
        EXPECT_EQ(outcome, row.outcome);
        EXPECT_EQ(host_->prompts, 1);
        if (row.outcome == Outcome::stored) {
            ASSERT_TRUE(result);
            EXPECT_EQ(result->ageSecretKey, ageFixtureText(QStringLiteral("test_identity.txt")));
            // The file on disk holds the decrypted text, not the bytes that were downloaded.
            EXPECT_EQ(
                profileFileContent(profilePath(id)), profileFileContent(ageFixture(QStringLiteral("profile.yaml"))));
        } else {
            EXPECT_FALSE(QFileInfo::exists(profilePath(id)));
        }
    }
}

/// Asks for the age key and answers only when the test opens the gate.
class HeldKeyPrompt : public NoticeHost {
public:
    Gate gate;
    QString answer;
    int prompts = 0;

    QCoro::Task<std::optional<QVariant>> showFloatingDialog(DialogContent, DialogContext, bool) override
    {
        // Counted before the wait, so a test that sees 1 knows the prompt is open and its caller
        // suspended. The answer is read after the gate opens.
        ++prompts;
        co_await gate.pass();
        co_return std::optional<QVariant>(QVariant(answer));
    }
};

// The key is entered after the container (and the action with it) went: the
// second download would run on the gone action, so it is not run and the
// first failure stands.
TEST_F(ProfilesActionTest, AKeyEnteredAfterTheContainerWentStartsNoSecondDownload)
{
    const QByteArray encrypted = profileFileContent(ageFixture(QStringLiteral("profile.age")));
    ASSERT_FALSE(encrypted.isEmpty());
    LocalHttpServer server([&](const SeenRequest &) { return CannedReply{httpResponse(200, encrypted)}; });
    auto prompt = std::make_shared<HeldKeyPrompt>();
    prompt->answer = ageFixtureText(QStringLiteral("test_identity.txt"));
    // Closed before the action starts; with an open gate the prompt would answer at once and the
    // container could not be taken away in between.
    prompt->gate.close();
    dialogs.setHost(prompt);
    QCoro::Task<void> adding = action().addProfileFromLink(server.url(QStringLiteral("/age")));
    ASSERT_TRUE(waitUntil([&] { return prompt->prompts == 1; }));

    // The watchers are closed and the global pointer is cleared before the container is destroyed,
    // so none of them refers to it afterwards. The gate opens last, which makes the coroutine
    // resume into a world where its action is gone.
    watching_.close();
    watchingCurrent_.close();
    watchingSettings_.close();
    global_.container = nullptr;
    container_.reset();
    prompt->gate.open();
    runTask(std::move(adding), 15s);
    // One request means the key started no second download, and the one report is the first
    // attempt's demand for a key.
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(global_.failures.size(), 1);
    dialogs.setHost(nullptr);
}

TEST_F(ProfilesActionTest, AutoUpdateUpdatesOnlyUrlProfilesThatAreDue)
{
    LocalHttpServer server([](const SeenRequest &request) {
        if (request.target == "/broken") {
            return CannedReply{httpResponse(500, "no")};
        }
        return CannedReply{httpResponse(200, kProfileSubscription)};
    });
    const DateTime now = DateTime::now();
    const auto day = std::chrono::microseconds(std::chrono::hours(24));
    // Gives each profile the same interval of one day, so the rows differ in update date, switch
    // and type alone.
    const auto with = [&](Profile profile, std::optional<DateTime> updated, bool autoUpdate = true) {
        profile.lastUpdateDate = updated;
        profile.autoUpdateDuration = day;
        profile.autoUpdate = autoUpdate;
        return profile;
    };
    // Both this profile and the custom one have an address and no update date, so they would be
    // due if their type did not rule them out.
    Profile fileProfile = with(urlProfileOf(5, server.url("/file"), "file"), std::nullopt);
    fileProfile.type = ProfileType::file;
    Profile customProfile = with(urlProfileOf(6, server.url("/custom"), "custom"), std::nullopt);
    customProfile.type = ProfileType::custom;
    // Stale was updated 48 hours ago, past the 24 hour interval, and is due; fresh, at 12 hours,
    // is not. A missing date counts as due, unless updating is switched off. The last profile
    // stands behind the broken one to show that one failure does not end the round.
    const QList<Profile> seeded{
        with(urlProfileOf(1, server.url("/stale"), "stale"), now.addMicroseconds(-2 * day.count())),
        with(urlProfileOf(2, server.url("/never"), "never"), std::nullopt),
        with(urlProfileOf(3, server.url("/fresh"), "fresh"), now.addMicroseconds(-day.count() / 2)),
        with(urlProfileOf(4, server.url("/off"), "off"), std::nullopt, false),
        fileProfile,
        customProfile,
        with(urlProfileOf(7, server.url("/broken"), "broken"), std::nullopt),
        with(urlProfileOf(8, server.url("/after"), "after"), std::nullopt),
    };
    for (const Profile &profile : seeded) {
        action().putProfile(profile);
    }
    drain();

    runTask(action().autoUpdateProfiles(), 30s);
    drain();
    QStringList fetched;
    for (const SeenRequest &request : server.requests()) {
        fetched.append(QString::fromLatin1(request.target));
    }
    // Sorted because the test fixes which profiles are fetched, not in what order.
    fetched.sort();
    EXPECT_EQ(fetched, (QStringList{"/after", "/broken", "/never", "/stale"}));
    for (const std::int64_t id : {1, 2, 8}) {
        ASSERT_TRUE(stored(id));
        // Stored to the second.
        EXPECT_GT(stored(id)->lastUpdateDate->microsecondsSinceEpoch(), now.microsecondsSinceEpoch() - 60'000'000)
            << id;
    }
    // A failed download must leave the date unset, so the profile is still due in the next round.
    EXPECT_FALSE(stored(7)->lastUpdateDate.has_value());
    EXPECT_TRUE(log_.contains(QStringLiteral("HttpFailure"))) << log_.lines().join('\n').toStdString();
}

TEST_F(ProfilesActionTest, AnUpdateDateAtTheFarEndOfTimeIsNeverDue)
{
    LocalHttpServer server([](const SeenRequest &) { return CannedReply{httpResponse(200, kProfileSubscription)}; });
    // The latest instant the database's seconds column gives back, plus a
    // day: the sum lies past the end of the range.
    Profile profile = urlProfileOf(1, server.url("/far"), "far");
    // This is 775,807 microseconds below the 64-bit maximum, while the interval adds
    // 86,400,000,000, so the plain sum would overflow. A wrapped, negative due time would look
    // long past and start a download; the empty request list shows that it does not.
    profile.lastUpdateDate = DateTime(9'223'372'036'854'000'000, false);
    profile.autoUpdateDuration = std::chrono::microseconds(86'400'000'000);
    profile.autoUpdate = true;
    action().putProfile(profile);
    drain();

    runTask(action().autoUpdateProfiles(), 30s);
    drain();
    EXPECT_TRUE(server.requests().isEmpty());
    ASSERT_TRUE(stored(1));
    EXPECT_EQ(stored(1)->lastUpdateDate->microsecondsSinceEpoch(), 9'223'372'036'854'000'000);
}

TEST_F(ProfilesActionTest, PuttingASecondProfileKeepsTheCurrentOne)
{
    action().putProfile(urlProfileOf(1, "http://127.0.0.1:9/a", "a"));
    action().putProfile(urlProfileOf(2, "http://127.0.0.1:9/b", "b"));
    drain();
    // The first profile put into an empty list becomes current, and the second put does not move
    // that choice.
    EXPECT_EQ(currentId(), 1);
    EXPECT_EQ(profiles().size(), 2);
}

TEST_F(ProfilesActionTest, DeletingTheCurrentProfileMovesToTheFirstLeftOrStopsTheRun)
{
    for (const std::int64_t id : {1, 2, 3}) {
        Profile profile = Profile::normal(QStringLiteral("p%1").arg(id));
        profile.id = id;
        (void)runTask(action().fromShareLinks(profile, {vlessLink("HK")}), 15s);
        // The call above writes the file and this one adds the row, so deletion has both to
        // remove.
        action().putProfile(profile);
    }
    drain();
    container_->notifier(currentProfileIdProvider).set(2);
    ASSERT_TRUE(QFileInfo::exists(profilePath(2)));

    runTask(action().deleteProfile(2), 15s);
    drain();
    EXPECT_FALSE(stored(2));
    EXPECT_FALSE(QFileInfo::exists(profilePath(2)));
    EXPECT_EQ(currentId(), profiles().first().id);
    // Profiles are left, so the choice just moves on and no request to start or stop the run is
    // made.
    EXPECT_TRUE(setup_.runningRequests.isEmpty());

    // A profile that is not current goes without touching the current one.
    const std::int64_t current = *currentId();
    // Ids 1 and 3 remain; this picks whichever is not current, without relying on the order of the
    // list.
    const std::int64_t other = current == 1 ? 3 : 1;
    runTask(action().deleteProfile(other), 15s);
    drain();
    EXPECT_EQ(currentId(), current);

    runTask(action().deleteProfile(current), 15s);
    drain();
    EXPECT_TRUE(profiles().isEmpty());
    EXPECT_EQ(currentId(), std::nullopt);
    // Deleting the last profile asks once for the run to stop. The earlier two deletions added
    // nothing to this list.
    EXPECT_EQ(setup_.runningRequests, QList<bool>{false});
}

TEST_F(ProfilesActionTest, ACoreThatCannotClearEffectsIsOnlyLogged)
{
    Profile profile = Profile::normal();
    profile.id = 9;
    (void)runTask(action().fromShareLinks(profile, {vlessLink("HK")}), 15s);
    // Closing the service first makes the core call inside clearEffect fail. The file is removed
    // all the same, and the task ends without throwing, so the log line is the one trace of the
    // failure.
    runTask(service_->close(), 15s);
    runTask(action().clearEffect(9), 15s);
    EXPECT_FALSE(QFileInfo::exists(profilePath(9)));
    EXPECT_TRUE(log_.contains(QStringLiteral("clearEffect(9) failed: "))) << log_.lines().join('\n').toStdString();
}

TEST_F(ProfilesActionTest, ASelectionAlreadyStoredWritesNothing)
{
    int changes = 0;
    // The subscription has to be kept in a variable for the length of the test, as the count
    // depends on it.
    const ProviderSubscription counting
        = container_->listen(profilesProvider, [&changes](const QList<Profile> &) { ++changes; });
    action().updateCurrentSelectedMap(QStringLiteral("G"), QStringLiteral("a"));
    EXPECT_EQ(changes, 0) << "no current profile";

    action().putProfile(urlProfileOf(1, "http://127.0.0.1:9/a", "a"));
    drain();
    // Putting the profile changed the list as well, so the count starts over before the selections
    // are measured.
    changes = 0;
    action().updateCurrentSelectedMap(QStringLiteral("G"), QStringLiteral("a"));
    action().updateCurrentSelectedMap(QStringLiteral("H"), QStringLiteral("b"));
    // Two new pairs make two changes. Repeating G with a leaves the count at 2, so an equal
    // selection does not touch the list.
    EXPECT_EQ(changes, 2);
    action().updateCurrentSelectedMap(QStringLiteral("G"), QStringLiteral("a"));
    EXPECT_EQ(changes, 2);
    action().updateCurrentSelectedMap(QStringLiteral("G"), QStringLiteral("c"));
    drain();
    // Choosing c for G replaces the value in place: G stays before H and no second entry for G
    // appears.
    const QList<std::pair<QString, QString>> expected{{"G", "c"}, {"H", "b"}};
    EXPECT_EQ(stored(1)->selectedMap, expected);
}

class SlowDownloadTest : public ProfilesActionFixture {
protected:
    // The reply comes late, which leaves a test time to rename, delete or close something between
    // the request and the end of the download.
    LocalHttpServer server{[](const SeenRequest &) {
        return CannedReply{httpResponse(200, kProfileSubscription), 800};
    }};

    /// Starts the update of profile 1 and waits until its download is under way.
    QCoro::Task<void> startUpdate(const Profile &profile)
    {
        // The task starts running as soon as it is created, so it needs no await here. The loop
        // keeps events moving until the server has seen the request. With no co_ keyword in it,
        // this is a plain function that hands on the update's own task.
        QCoro::Task<void> update = action().updateProfile(profile, true);
        while (server.requests().isEmpty()) {
            spinFor(10ms);
        }
        return update;
    }
};

TEST_F(SlowDownloadTest, ALabelChangedDuringTheDownloadIsKept)
{
    // Put first so that it becomes the current profile; the one being updated then takes the path
    // for profiles that are not current.
    action().putProfile(urlProfileOf(2, "http://127.0.0.1:9/other", "other"));
    const Profile profile = urlProfileOf(1, server.url("/slow"), "before");
    QCoro::Task<void> update = startUpdate(profile);
    EXPECT_TRUE(container_->read(updatingKeysProvider).contains(QStringLiteral("profile_1")));
    // The row already exists although the test never put it: the update stores the profile before
    // it downloads.
    Profile renamed = *stored(1);
    renamed.label = QStringLiteral("after");
    action().putProfile(renamed);

    runTask(std::move(update), 15s);
    drain();
    // The finished update must build on the row as it is now. Writing back the copy it started
    // with would bring the label "before" back.
    EXPECT_EQ(stored(1)->label, QStringLiteral("after"));
    EXPECT_TRUE(stored(1)->lastUpdateDate.has_value());
    EXPECT_EQ(profileFileContent(profilePath(1)), kProfileSubscription);
    EXPECT_FALSE(container_->read(updatingKeysProvider).contains(QStringLiteral("profile_1")));
    // Not the current profile: re-applied only where a custom profile uses it.
    EXPECT_EQ(setup_.debouncedApplies, 0);
    ASSERT_EQ(providers_.referenceChecks.size(), 1);
    EXPECT_EQ(providers_.referenceChecks.first().kind, ProviderKind::proxy);
    // The check uses the new label, so the name is read after the download and not when the update
    // began.
    EXPECT_EQ(providers_.referenceChecks.first().names, QSet<QString>{"after"});
    EXPECT_TRUE(providers_.referenceChecks.first().force);
}

TEST_F(SlowDownloadTest, AProfileDeletedDuringTheDownloadLeavesNoFile)
{
    const Profile profile = urlProfileOf(1, server.url("/slow"), "gone");
    QCoro::Task<void> update = startUpdate(profile);
    // Deletes through the notifier and not through deleteProfile, so the row goes while the update
    // is still waiting. Finding it gone at the end, the update must leave no file and ask for no
    // reference check.
    runTask(container_->notifier(profilesProvider).del(1), 15s);
    runTask(std::move(update), 15s);
    drain();
    EXPECT_FALSE(stored(1));
    EXPECT_FALSE(QFileInfo::exists(profilePath(1)));
    EXPECT_TRUE(providers_.referenceChecks.isEmpty());
}

// An update whose download ends after the container went ends quietly,
// touching nothing of it.
TEST_F(SlowDownloadTest, AnUpdateThatEndsAfterTheContainerWentTouchesNothingOfIt)
{
    const Profile profile = urlProfileOf(1, server.url("/slow"), "closed");
    QCoro::Task<void> update = startUpdate(profile);
    drain();
    // Same order as for the late key: watchers and the global pointer let go first, then the
    // container is destroyed while the download is still open.
    watching_.close();
    watchingCurrent_.close();
    watchingSettings_.close();
    global_.container = nullptr;
    container_.reset();
    runTask(std::move(update), 15s);
    // The setup and provider fakes belong to the fixture and outlive the container, so they can
    // still show that the late update called neither.
    EXPECT_TRUE(providers_.referenceChecks.isEmpty());
    EXPECT_EQ(setup_.debouncedApplies, 0);
}

TEST_F(ProfilesActionTest, UpdatingTheCurrentProfileAppliesItAndAFailureStillEndsTheIndicator)
{
    LocalHttpServer server([](const SeenRequest &request) {
        return CannedReply{request.target == "/ok" ? httpResponse(200, kProfileSubscription) : httpResponse(404, "")};
    });
    action().putProfile(urlProfileOf(1, server.url("/ok"), "one"));
    runTask(action().updateProfile(*stored(1)), 15s);
    // The only profile is the current one, so the update applies it directly and the reference
    // check for other users is not made.
    EXPECT_EQ(setup_.debouncedApplies, 1);
    EXPECT_TRUE(providers_.referenceChecks.isEmpty());

    Profile moved = *stored(1);
    moved.url = server.url("/missing");
    // The failure reaches the caller as an exception, yet the updating key must be gone
    // afterwards, or the profile would seem to update forever.
    EXPECT_ANY_THROW(runTask(action().updateProfile(moved, true), 15s));
    EXPECT_TRUE(container_->read(updatingKeysProvider).isEmpty());
    drain();
    // The changed address was stored before the download.
    EXPECT_EQ(stored(1)->url, server.url("/missing"));
}

} // namespace
