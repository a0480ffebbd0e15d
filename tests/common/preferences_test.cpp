/*
 * Runs the preference store end to end: a document is saved through Preferences into an ini file
 * in a throw-away folder, the controller secret and the inbound password go to a credential store,
 * and the tests look at both places and at what a read gives back. A fixture builds the store on
 * first use, so a test can plant texts or links before the file is opened. Further Preferences on
 * the same path and credential store stand for another run. Failures that are meant to be reported
 * rather than returned are checked through the captured log. Towards the end, a credential store
 * behind a gate fixes the order in which overlapping calls finish, and one fixture uses the
 * platform keychain.
 */
#include "common/settings/memory_secret_store.h"
#include "common/settings/preferences.h"

#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QUuid>

#include <gtest/gtest.h>
#include <utility>

namespace tovrin {
namespace {

using test::runTask;

/// A preference store in a throw-away folder, with the credential store of
/// the test's choice. The test keeps its own handle on the file, to plant
/// stored texts and to look at what was written.
class PreferencesTest : public ::testing::Test {
protected:
    // The default argument is evaluated for each construction, so every test gets an empty
    // in-memory store of its own. A derived fixture that passes another kind of store must stay
    // away from memorySecrets(), which relies on this type.
    explicit PreferencesTest(std::shared_ptr<SecretStore> secrets = std::make_shared<MemorySecretStore>())
        : secrets_(std::move(secrets))
    {
    }

    // Later calls hand out the same object, so what it remembers from earlier saves and reads
    // carries through the whole test. Tests that need a store without that memory build their own
    // Preferences on path() and secrets_.
    Preferences &prefs()
    {
        if (!prefs_) {
            prefs_ = std::make_unique<Preferences>(
                [this]() -> QCoro::Task<std::shared_ptr<QSettings>> {
                    settings_ = co_await Preferences::openIniFile(path());
                    // A const lvalue cannot be moved from, so the caller gets a copy of the
                    // pointer and settings_ keeps its own share of the settings object.
                    co_return std::as_const(settings_);
                },
                secrets_);
        }
        return *prefs_;
    }

    [[nodiscard]] QString path() const { return home_.filePath(QStringLiteral("support/prefs.ini")); }

    /// What the file holds under the key, read afresh from the disk.
    [[nodiscard]] QVariant storedValue(const QString &key) const
    {
        QSettings onDisk(path(), QSettings::IniFormat);
        // A key that is absent gives an invalid QVariant, which tests tell from an empty text
        // through isValid().
        return onDisk.value(key);
    }

    void plant(const QString &key, const QVariant &value)
    {
        // QSettings writes pending changes out in its destructor, so the planted value is in the
        // file once this function returns and a store opened afterwards finds it.
        QSettings onDisk(path(), QSettings::IniFormat);
        onDisk.setValue(key, value);
    }

    // The cast is unchecked: it holds only while secrets_ was built by the default constructor
    // argument. The keychain fixture reads through secrets_ instead.
    MemorySecretStore &memorySecrets() { return static_cast<MemorySecretStore &>(*secrets_); }

    // Members are destroyed in reverse order, so prefs_ and then settings_ are gone before home_
    // is. Keep home_ first, or a late write could meet a folder that no longer exists.
    test::TempHome home_;
    std::shared_ptr<SecretStore> secrets_;
    std::shared_ptr<QSettings> settings_;
    std::unique_ptr<Preferences> prefs_;
};

// Puts both secrets at the two places a save empties: patchClashConfig.secret and
// networkProps.authentication.password. The SSIDs carry a comma, quotes and a non-ASCII letter, so
// each round trip also covers characters that the ini text and the JSON have to escape. With two
// empty strings it gives the document expected back when no secret could be read.
Json documentWithSecrets(const std::string &secret, const std::string &password)
{
    return Json{
        {"currentProfileId", 3},
        {"networkProps",
            {{"systemProxy", true}, {"authentication", {{"enable", true}, {"username", "u"}, {"password", password}}}}},
        {"patchClashConfig", {{"mixed-port", 7890}, {"secret", secret}}},
        {"excludeSSIDs", {"home, \"quoted\"", "caf\u00e9"}},
    };
}

// A failed opening has to be remembered. Three rounds over the reads and writes run the opener
// once and log one line; the reads answer false, 0 or nullopt, saveConfigMap answers false, and
// the remaining writers return without throwing.
TEST_F(PreferencesTest, WithoutAStoreReadsGiveNothingAndOnlyTheOpeningIsLogged)
{
    int attempts = 0;
    Preferences broken(
        [&attempts]() -> QCoro::Task<std::shared_ptr<QSettings>> {
            ++attempts;
            throw PreferencesError("no folder");
            // Never reached, but a co_return makes the lambda a coroutine: the exception then
            // arrives where the task is awaited instead of leaving the opener call itself.
            co_return std::shared_ptr<QSettings>();
        },
        secrets_);
    test::LogCapture log;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(runTask(broken.isInit()));
        EXPECT_EQ(runTask(broken.getVersion()), 0);
        EXPECT_EQ(runTask(broken.getUpgradeVersion()), 0);
        EXPECT_EQ(runTask(broken.getConfigMap()), std::nullopt);
        EXPECT_EQ(runTask(broken.getClashConfigMap()), std::nullopt);
        EXPECT_EQ(runTask(broken.getSystemDnsRecord()), std::nullopt);
        EXPECT_FALSE(runTask(broken.saveConfigMap(documentWithSecrets("s", "p"))));
        runTask(broken.setVersion());
        runTask(broken.saveSystemDnsRecord({QStringLiteral("Wi-Fi"), {}}));
        runTask(broken.clearPreferences());
    }
    EXPECT_EQ(log.entries(), QStringList{QStringLiteral("[APP] open preferences failed: no folder")});
    EXPECT_EQ(attempts, 1);
    // The refused saves must not touch the credential store either, or it would hold secrets of a
    // document that was never written.
    EXPECT_TRUE(memorySecrets().entries().isEmpty());
}

// Reaches the no-store state through the real openIniFile rather than an opener that throws by
// itself. The two calls still share a single log line.
TEST_F(PreferencesTest, AStoreThatCannotBeReadCountsAsNoStore)
{
    // A folder where the file should be cannot be read by any user, root included.
    ASSERT_TRUE(QDir().mkpath(path()));
    test::LogCapture log;
    EXPECT_FALSE(runTask(prefs().isInit()));
    EXPECT_FALSE(runTask(prefs().saveConfigMap(documentWithSecrets("s", "p"))));
    EXPECT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("open preferences failed: cannot read ")));
}

// setVersion forces a write, so the mode checked is that of a file the store has saved and not
// merely opened.
TEST_F(PreferencesTest, KeepsTheFileOwnerOnly)
{
    EXPECT_TRUE(runTask(prefs().isInit()));
    runTask(prefs().setVersion());
    const auto perms = QFile::permissions(path());
    EXPECT_TRUE(perms.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_FALSE(
        perms & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther));
}

// A symbolic link stands where the store's file belongs. The save has to put a regular owner-only
// file in its place, without writing through the link, changing the target's mode or taking over
// the target's keys.
TEST_F(PreferencesTest, ASaveThroughAPlantedLinkReplacesTheLinkAndLeavesItsTargetAlone)
{
    // The folders other and support lie side by side in the temporary home, which is why the links
    // can name this file as ../other/victim.ini: a relative target is resolved from the folder of
    // the link.
    const QString victim = home_.filePath(QStringLiteral("other/victim.ini"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(victim).absolutePath()));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
    const QByteArray victimText = "[General]\nvictim=1\n";
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(victimText);
    }
    // On Unix, Qt reports the rights of the current user next to those of the owner, so both sets
    // are listed for the equality check to hold. The group and other read bits differ from the
    // store's owner-only mode, so a mode change that went through the link would show.
    const QFileDevice::Permissions victimMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
        | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(victim, victimMode));
    const auto expectVictimUntouched = [&](const char *when) {
        SCOPED_TRACE(when);
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), victimText);
        EXPECT_EQ(QFile::permissions(victim), victimMode);
        const QFileInfo store(path());
        EXPECT_FALSE(store.isSymLink());
        EXPECT_TRUE(store.isFile());
        // Qt gives owner, user, group and other one hex digit each, so 0x0077 selects the read,
        // write and execute bits of group and other; none of them may be set.
        EXPECT_EQ(store.permissions() & 0x0077, QFileDevice::Permissions()) << "owner-only";
    };

    // Planted before the store opens, and again between two saves.
    ASSERT_TRUE(QFile::link(QStringLiteral("../other/victim.ini"), path()));
    runTask(prefs().setVersion());
    expectVictimUntouched("before opening");
    EXPECT_EQ(storedValue(QStringLiteral("version")).toInt(), 1);
    // A store that had loaded its settings through the link would have carried the target's victim
    // key into its own file.
    EXPECT_FALSE(storedValue(QStringLiteral("victim")).isValid());

    // prefs() is still the object that saved before the swap, so the link has to be dealt with at
    // each save and not only when the store opens.
    ASSERT_TRUE(QFile::remove(path()));
    ASSERT_TRUE(QFile::link(QStringLiteral("../other/victim.ini"), path()));
    runTask(prefs().setUpgradeVersion());
    expectVictimUntouched("between saves");
    EXPECT_EQ(storedValue(QStringLiteral("upgradeVersion")).toInt(), 2);
    EXPECT_FALSE(storedValue(QStringLiteral("victim")).isValid());
}

// The saved text keeps both secret fields but leaves them empty, while the values go to the
// credential store under two named entries. A read joins the halves again, so its result must
// equal the document that was passed in.
TEST_F(PreferencesTest, SavedDocumentHoldsNoSecretAndReadsBackWithThem)
{
    ASSERT_TRUE(runTask(prefs().saveConfigMap(documentWithSecrets("ctrl-secret", "pass:word"))));

    const Json stored = parseJson(storedValue(QStringLiteral("config")).toString());
    EXPECT_EQ(stored["patchClashConfig"]["secret"], "");
    EXPECT_EQ(stored["networkProps"]["authentication"]["password"], "");
    EXPECT_EQ(memorySecrets().entries().value(Preferences::controllerSecretEntry), QStringLiteral("ctrl-secret"));
    EXPECT_EQ(memorySecrets().entries().value(Preferences::inboundPasswordEntry), QStringLiteral("pass:word"));

    EXPECT_EQ(runTask(prefs().getConfigMap()), documentWithSecrets("ctrl-secret", "pass:word"));
}

// The typed counterpart of documentWithSecrets. Profile id, controller status, user name and SSID
// are set too, so comparing two configs covers more than the secrets.
Config configWithSecrets(const QString &secret, const QString &password)
{
    Config config;
    config.currentProfileId = 9;
    config.patchClashConfig.externalController = ExternalControllerStatus::open;
    config.patchClashConfig.secret = secret;
    config.networkProps.authentication = {true, QStringLiteral("user"), password};
    config.excludeSSIDs = {QStringLiteral("home")};
    return config;
}

TEST_F(PreferencesTest, ASavedConfigReadsBackEqualWithItsSecrets)
{
    const Config config = configWithSecrets(QStringLiteral("ctrl-secret"), QStringLiteral("pass:word"));
    ASSERT_TRUE(runTask(prefs().saveConfig(config)));
    // Searching the raw text, rather than the two known fields, also finds a secret that was
    // written under some other key of the document.
    const QString text = storedValue(QStringLiteral("config")).toString();
    EXPECT_FALSE(text.contains(QStringLiteral("ctrl-secret")));
    EXPECT_FALSE(text.contains(QStringLiteral("pass:word")));

    const auto map = runTask(prefs().getConfigMap());
    ASSERT_TRUE(map);
    EXPECT_EQ(Config::fromJson(*map), config);
}

// The planted text has its password inline and an overrideDns key. The read takes the password
// from the document; the save then writes the text anew from the typed Config, so the extra key
// disappears and the password moves to the credential store.
TEST_F(PreferencesTest, AnOlderConfigTextWithAPasswordMovesItAtTheNextSave)
{
    Json older = Config{}.toJson();
    older["networkProps"]["authentication"] = Json{{"enable", true}, {"username", "u"}, {"password", "in-the-clear"}};
    older["overrideDns"] = false;
    plant(QStringLiteral("config"), toJsonText(older));

    const Config config = Config::fromJson(*runTask(prefs().getConfigMap()));
    EXPECT_EQ(config.networkProps.authentication.password, QStringLiteral("in-the-clear"));
    ASSERT_TRUE(runTask(prefs().saveConfig(config)));

    const QString text = storedValue(QStringLiteral("config")).toString();
    EXPECT_FALSE(text.contains(QStringLiteral("in-the-clear")));
    EXPECT_FALSE(text.contains(QStringLiteral("overrideDns")));
    EXPECT_EQ(memorySecrets().entries().value(Preferences::inboundPasswordEntry), QStringLiteral("in-the-clear"));
    EXPECT_EQ(Config::fromJson(*runTask(prefs().getConfigMap())), config);
}

// The same object saves twice with no read in between. Its own first save is enough for the empty
// secret to count as a removal, whereas a new object that has neither read nor saved keeps the
// stored entries. The unchanged password must survive the removal of the other secret.
TEST_F(PreferencesTest, AnEmptySecretRemovesItsEntry)
{
    ASSERT_TRUE(runTask(prefs().saveConfigMap(documentWithSecrets("ctrl-secret", "pw"))));
    ASSERT_TRUE(runTask(prefs().saveConfigMap(documentWithSecrets("", "pw"))));
    EXPECT_FALSE(memorySecrets().entries().contains(Preferences::controllerSecretEntry));
    EXPECT_EQ(runTask(prefs().getConfigMap()), documentWithSecrets("", "pw"));
}

// Both places hold a password here, and they differ. The one in the document wins the read, and
// the next save writes it over the entry in the credential store and empties the field in the
// file.
TEST_F(PreferencesTest, AnOlderTextWithAPasswordIsReadAsIsAndMovedOutAtTheNextSave)
{
    plant(QStringLiteral("config"), toJsonText(documentWithSecrets("", "old-password")));
    // Written past Preferences, so the credential store disagrees with the document from the
    // start.
    runTask(secrets_->write(Preferences::inboundPasswordEntry, QStringLiteral("keychain-password")));

    const auto read = runTask(prefs().getConfigMap());
    ASSERT_TRUE(read);
    EXPECT_EQ((*read)["networkProps"]["authentication"]["password"], "old-password");

    ASSERT_TRUE(runTask(prefs().saveConfigMap(*read)));
    const Json stored = parseJson(storedValue(QStringLiteral("config")).toString());
    EXPECT_EQ(stored["networkProps"]["authentication"]["password"], "");
    EXPECT_EQ(memorySecrets().entries().value(Preferences::inboundPasswordEntry), QStringLiteral("old-password"));
}

TEST_F(PreferencesTest, DamagedDocumentTextsAreLoggedAndReadAsNothing)
{
    // logged is compared as the start of the line. For the text that is no JSON at all, only the
    // method's prefix is fixed and the parser's own wording stays free.
    struct Case {
        QVariant stored;
        QString logged;
    };
    const Case cases[] = {
        {QStringLiteral("[1, 2]"),
            QStringLiteral("getConfigMap error the JSON under \"config\" is a array, not a map")},
        {QStringLiteral("{not json"), QStringLiteral("getConfigMap error ")},
        {QStringLiteral("\"text\""),
            QStringLiteral("getConfigMap error the JSON under \"config\" is a string, not a map")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        plant(QStringLiteral("config"), c.stored);
        // A new object for each text, so nothing remembered from the previous case can answer in
        // place of the file.
        Preferences fresh([this]() { return Preferences::openIniFile(path()); }, secrets_);
        test::LogCapture log;
        EXPECT_EQ(runTask(fresh.getConfigMap()), std::nullopt);
        // The order counts: first the error of the read, then the place where the copy was kept.
        ASSERT_EQ(log.lines().size(), 2);
        EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("[APP] ") + c.logged))
            << log.lines().first().toStdString();
        EXPECT_TRUE(log.lines().last().startsWith(QStringLiteral("[APP] damaged preferences kept as ")));
        // The damaged text stays until something overwrites it.
        EXPECT_EQ(storedValue(QStringLiteral("config")), c.stored);
    }
}

// Cuts the file off in the middle of the document, as an interrupted write would. The read must
// keep a byte-exact copy of the remains, and a later save must not take the secrets nobody could
// see for secrets the user has emptied.
TEST_F(PreferencesTest, ADamagedDocumentIsCopiedAsideAndTheNextSaveKeepsBothSecrets)
{
    ASSERT_TRUE(runTask(prefs().saveConfig(configWithSecrets(QStringLiteral("ctrl-secret"), QStringLiteral("pw")))));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    const qsizetype config = whole.indexOf("config=");
    ASSERT_GE(config, 0);
    // Keeps everything before the document plus 40 bytes from its key on: 7 for config= and 33 of
    // the value, which ends the JSON text before its closing brace.
    const QByteArray cut = whole.left(config + 40);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(cut);
    file.close();

    // Stands for the next start of the application: it shares the file and the credential store
    // with prefs(), but nothing that object remembers.
    Preferences nextRun([this]() { return Preferences::openIniFile(path()); }, secrets_);
    test::LogCapture log;
    EXPECT_EQ(runTask(nextRun.getConfigMap()), std::nullopt);
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("[APP] getConfigMap error ")));
    const QString prefix = QStringLiteral("[APP] damaged preferences kept as ");
    ASSERT_TRUE(log.lines().last().startsWith(prefix + path() + QStringLiteral(".damaged-")));
    // What follows .damaged- is not predicted here, so the path of the copy is taken from the log
    // line: mid() drops the prefix and leaves the full file name.
    QFile copy(log.lines().last().mid(prefix.size()));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), cut);
    // The copy needs the same closed mode as the store itself, because a damaged text may still
    // contain a password inline.
    EXPECT_EQ(copy.permissions() & 0x0077, QFileDevice::Permissions()) << "owner-only";

    // Config{} brings neither secret. As the read gave nothing, the empty fields are not taken for
    // a choice, and both entries stay.
    ASSERT_TRUE(runTask(nextRun.saveConfig(Config{})));
    EXPECT_EQ(memorySecrets().entries().value(Preferences::controllerSecretEntry), QStringLiteral("ctrl-secret"));
    EXPECT_EQ(memorySecrets().entries().value(Preferences::inboundPasswordEntry), QStringLiteral("pw"));
}

// No read comes first, so the save itself has to notice the unreadable text and copy it before
// writing over it. With no read there is no getConfigMap error, which leaves one log line instead
// of two.
TEST_F(PreferencesTest, ADamagedDocumentSavedOverWithoutAReadIsCopiedAsideFirst)
{
    plant(QStringLiteral("config"), QStringLiteral("{\"currentProfileId\": 3, \"netw"));
    test::LogCapture log;
    ASSERT_TRUE(runTask(prefs().saveConfig(Config{})));
    ASSERT_EQ(log.lines().size(), 1);
    const QString prefix = QStringLiteral("[APP] damaged preferences kept as ");
    ASSERT_TRUE(log.lines().first().startsWith(prefix));
    // The copy is a complete ini file rather than the bare JSON text, so it opens as settings and
    // gives the planted value back under its old key.
    QSettings copy(log.lines().first().mid(prefix.size()), QSettings::IniFormat);
    EXPECT_EQ(copy.value(QStringLiteral("config")), QStringLiteral("{\"currentProfileId\": 3, \"netw"));
}

// An empty secret means two things, depending on what the object has seen. nextRun has not read
// the document, so its empty fields are merely unknown and the entries stay. later has read
// ctrl-secret before it is cleared, so the empty field is a decision and that entry goes, while
// the password, still filled, is kept.
TEST_F(PreferencesTest, ASaveWithoutAReadKeepsTheStoredSecretsUntilTheUserClearsThem)
{
    ASSERT_TRUE(runTask(prefs().saveConfig(configWithSecrets(QStringLiteral("ctrl-secret"), QStringLiteral("pw")))));

    Preferences nextRun([this]() { return Preferences::openIniFile(path()); }, secrets_);
    ASSERT_TRUE(runTask(nextRun.saveConfig(Config{})));
    EXPECT_EQ(memorySecrets().entries().value(Preferences::controllerSecretEntry), QStringLiteral("ctrl-secret"));
    EXPECT_EQ(memorySecrets().entries().value(Preferences::inboundPasswordEntry), QStringLiteral("pw"));

    // Read, then cleared by the user: now an empty secret removes its entry.
    Preferences later([this]() { return Preferences::openIniFile(path()); }, secrets_);
    Config read = Config::fromJson(*runTask(later.getConfigMap()));
    EXPECT_EQ(read.patchClashConfig.secret, QStringLiteral("ctrl-secret"));
    read.patchClashConfig.secret.clear();
    ASSERT_TRUE(runTask(later.saveConfig(read)));
    EXPECT_FALSE(memorySecrets().entries().contains(Preferences::controllerSecretEntry));
    EXPECT_EQ(memorySecrets().entries().value(Preferences::inboundPasswordEntry), QStringLiteral("pw"));
}

// null is valid JSON and no map, yet it counts as an absent document: unlike the array and the
// string among the damaged texts, it leaves no log line.
TEST_F(PreferencesTest, AStoredNullDocumentIsNoDocument)
{
    plant(QStringLiteral("config"), QStringLiteral("null"));
    test::LogCapture log;
    EXPECT_EQ(runTask(prefs().getConfigMap()), std::nullopt);
    EXPECT_TRUE(log.lines().isEmpty());
}

// A refusing credential store does not fail the save: it still answers true, and the loss shows
// only in the log. The file's fields are emptied all the same, so a refusal never falls back to
// writing the secrets as plain text.
TEST_F(PreferencesTest, ARefusingCredentialStoreCostsOnlyTheSecrets)
{
    memorySecrets().setRefusing(true);
    test::LogCapture log;
    ASSERT_TRUE(runTask(prefs().saveConfigMap(documentWithSecrets("ctrl-secret", "pw"))));
    const Json stored = parseJson(storedValue(QStringLiteral("config")).toString());
    EXPECT_EQ(stored["patchClashConfig"]["secret"], "");
    EXPECT_EQ(stored["networkProps"]["authentication"]["password"], "");
    EXPECT_TRUE(log.contains(QStringLiteral("save secret externalControllerSecret failed: ")));

    // The rest of the document still comes back; the secrets read as empty.
    EXPECT_EQ(runTask(prefs().getConfigMap()), documentWithSecrets("", ""));
    EXPECT_TRUE(log.contains(QStringLiteral("read secret inboundProxyPassword failed: ")));
}

// Runs save, failed read, save and clean read on one object, to show that a failed read takes away
// the meaning an empty secret had before, and that a clean read gives it back.
TEST_F(PreferencesTest, ASecretThatFailedToReadSurvivesTheNextSave)
{
    ASSERT_TRUE(runTask(prefs().saveConfigMap(documentWithSecrets("ctrl-secret", "pw"))));

    // One read fails (a locked keyring): the document comes back without them.
    memorySecrets().setRefusing(true);
    const auto read = runTask(prefs().getConfigMap());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, documentWithSecrets("", ""));

    // The keyring works again; saving what was read must not take the empty
    // places for the user's choice and delete the stored secrets.
    memorySecrets().setRefusing(false);
    ASSERT_TRUE(runTask(prefs().saveConfigMap(*read)));
    // The entry names are spelled out instead of taken from the Preferences constants. Renaming a
    // constant would cut users off from entries already stored, and these literals make such a
    // change fail here.
    EXPECT_EQ(
        memorySecrets().entries().value(QStringLiteral("externalControllerSecret")), QStringLiteral("ctrl-secret"));
    EXPECT_EQ(memorySecrets().entries().value(QStringLiteral("inboundProxyPassword")), QStringLiteral("pw"));
    EXPECT_EQ(runTask(prefs().getConfigMap()), documentWithSecrets("ctrl-secret", "pw"));

    // Once read again, an empty secret is the user's and removes its entry.
    ASSERT_TRUE(runTask(prefs().saveConfigMap(documentWithSecrets("", "pw"))));
    EXPECT_FALSE(memorySecrets().entries().contains(QStringLiteral("externalControllerSecret")));
}

// After a failed read the two secrets are judged one by one. "new" is plainly a value and replaces
// "old"; the empty password cannot be told from one that was not read, so "old-pw" stays.
TEST_F(PreferencesTest, AChangedSecretIsSavedEvenAfterAFailedRead)
{
    ASSERT_TRUE(runTask(prefs().saveConfigMap(documentWithSecrets("old", "old-pw"))));
    // Only the failure is wanted: it leaves the object without knowledge of the stored secrets,
    // and the document it returns is dropped.
    memorySecrets().setRefusing(true);
    (void)runTask(prefs().getConfigMap());
    memorySecrets().setRefusing(false);
    ASSERT_TRUE(runTask(prefs().saveConfigMap(documentWithSecrets("new", ""))));
    EXPECT_EQ(memorySecrets().entries().value(QStringLiteral("externalControllerSecret")), QStringLiteral("new"));
    EXPECT_EQ(memorySecrets().entries().value(QStringLiteral("inboundProxyPassword")), QStringLiteral("old-pw"));
}

// clash_config is a key of its own beside the main document. Clearing removes the key itself, so
// the file gives an invalid value rather than an empty text.
TEST_F(PreferencesTest, LegacyPatchIsReadAndCleared)
{
    plant(QStringLiteral("clash_config"), QStringLiteral("{\"mixed-port\": 7891}"));
    // The macro would split its arguments at the comma inside the braces; the extra parentheses
    // hold the value together.
    EXPECT_EQ(runTask(prefs().getClashConfigMap()), (Json{{"mixed-port", 7891}}));
    runTask(prefs().clearClashConfig());
    EXPECT_EQ(runTask(prefs().getClashConfigMap()), std::nullopt);
    EXPECT_FALSE(storedValue(QStringLiteral("clash_config")).isValid());

    // 7 is valid JSON but no map, so it reads as nothing and is logged.
    plant(QStringLiteral("clash_config"), QStringLiteral("7"));
    Preferences fresh([this]() { return Preferences::openIniFile(path()); }, secrets_);
    test::LogCapture log;
    EXPECT_EQ(runTask(fresh.getClashConfigMap()), std::nullopt);
    EXPECT_TRUE(log.contains(QStringLiteral("getClashConfigMap error ")));
}

// A record comes back equal, and clearing leaves none. A stored record with an empty service name
// also counts as none; this is an ordinary state and not damage, so the log stays empty.
TEST_F(PreferencesTest, SystemDnsRecordRoundTripsAndAnEmptyServiceIsNoRecord)
{
    const SystemDnsRecord record{QStringLiteral("Wi-Fi"), {QStringLiteral("1.1.1.1"), QStringLiteral("8.8.8.8")}};
    runTask(prefs().saveSystemDnsRecord(record));
    EXPECT_EQ(runTask(prefs().getSystemDnsRecord()), record);
    runTask(prefs().clearSystemDnsRecord());
    EXPECT_EQ(runTask(prefs().getSystemDnsRecord()), std::nullopt);

    plant(QStringLiteral("system_dns_record"), QStringLiteral("{\"service\": \"\", \"servers\": []}"));
    Preferences fresh([this]() { return Preferences::openIniFile(path()); }, secrets_);
    test::LogCapture log;
    EXPECT_EQ(runTask(fresh.getSystemDnsRecord()), std::nullopt);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(SystemDnsRecord, ReadsOnlyWellFormedRecords)
{
    const std::pair<Json, std::optional<SystemDnsRecord>> cases[] = {
        {Json{{"service", "Wi-Fi"}, {"servers", {"1.1.1.1", 5, nullptr, "9.9.9.9"}}},
            SystemDnsRecord{QStringLiteral("Wi-Fi"), {QStringLiteral("1.1.1.1"), QStringLiteral("9.9.9.9")}}},
        {Json{{"service", "Wi-Fi"}, {"servers", Json::array()}}, SystemDnsRecord{QStringLiteral("Wi-Fi"), {}}},
        {Json{{"service", ""}, {"servers", Json::array()}}, std::nullopt},
        {Json{{"service", 3}, {"servers", Json::array()}}, std::nullopt},
        {Json{{"service", "Wi-Fi"}}, std::nullopt},
        {Json{{"service", "Wi-Fi"}, {"servers", "1.1.1.1"}}, std::nullopt},
        {Json::array(), std::nullopt},
    };
    for (const auto &[json, expected] : cases) {
        EXPECT_EQ(SystemDnsRecord::fromJson(json), expected) << json.dump();
    }
    const SystemDnsRecord record{QStringLiteral("Ethernet"), {QStringLiteral("10.0.0.1")}};
    EXPECT_EQ(record.toJson(), (Json{{"service", "Ethernet"}, {"servers", {"10.0.0.1"}}}));
}

// The setters take no argument: the store supplies the numbers itself, 1 for the version and 2 for
// the upgrade version. Raising either one means changing this test and the link test, which checks
// the same values in the file.
TEST_F(PreferencesTest, VersionsReadZeroUntilSet)
{
    EXPECT_EQ(runTask(prefs().getVersion()), 0);
    EXPECT_EQ(runTask(prefs().getUpgradeVersion()), 0);
    runTask(prefs().setVersion());
    runTask(prefs().setUpgradeVersion());
    EXPECT_EQ(runTask(prefs().getVersion()), 1);
    EXPECT_EQ(runTask(prefs().getUpgradeVersion()), 2);
    // A second process opening the same file sees them too.
    Preferences fresh([this]() { return Preferences::openIniFile(path()); }, secrets_);
    EXPECT_EQ(runTask(fresh.getVersion()), 1);
    EXPECT_EQ(runTask(fresh.getUpgradeVersion()), 2);
}

// A version text that is no number throws. Reading it as 0 would make the file look like one whose
// version was never set.
TEST_F(PreferencesTest, AVersionOfAnotherTypeFailsTheRead)
{
    plant(QStringLiteral("version"), QStringLiteral("one"));
    EXPECT_THROW(runTask(prefs().getVersion()), PreferencesError);
}

TEST_F(PreferencesTest, ClearPreferencesRemovesEveryKeyAndBothSecrets)
{
    ASSERT_TRUE(runTask(prefs().saveConfigMap(documentWithSecrets("ctrl-secret", "pw"))));
    runTask(prefs().setVersion());
    // Planted straight into the file, as a key none of the saves above produced. Clearing empties
    // the whole file and is not limited to the store's own keys, so this one has to go as well.
    plant(QStringLiteral("tovrin_service_token"), QStringLiteral("kept by another subsystem"));
    Preferences fresh([this]() { return Preferences::openIniFile(path()); }, secrets_);

    runTask(fresh.clearPreferences());
    EXPECT_TRUE(QSettings(path(), QSettings::IniFormat).allKeys().isEmpty());
    EXPECT_TRUE(memorySecrets().entries().isEmpty());
    // Clearing does not close the store: it still counts as opened and simply has no document.
    EXPECT_TRUE(runTask(fresh.isInit()));
    EXPECT_EQ(runTask(fresh.getConfigMap()), std::nullopt);
}

// A document whose write failed must not stay pending and reach the disk along with the next
// successful write. Profile 1 is saved, profile 2 is refused while a folder blocks the path, and
// the later setVersion may bring back 1 or nothing, but not 2. A failed write shows as false from
// saveConfig and as an exception from setVersion.
TEST_F(PreferencesTest, AfterAFailedWriteTheRefusedDocumentStaysOutAndLaterWritesSucceed)
{
    Config first;
    first.currentProfileId = 1;
    ASSERT_TRUE(runTask(prefs().saveConfig(first)));
    // A folder in the file's place fails every write, even for root.
    ASSERT_TRUE(QFile::remove(path()));
    ASSERT_TRUE(QDir().mkpath(path()));
    Config refused = first;
    refused.currentProfileId = 2;
    EXPECT_FALSE(runTask(prefs().saveConfig(refused)));
    EXPECT_THROW(runTask(prefs().setVersion()), PreferencesError);

    ASSERT_TRUE(QDir(path()).removeRecursively());
    runTask(prefs().setVersion());
    EXPECT_EQ(storedValue(QStringLiteral("version")).toLongLong(), Preferences::currentVersion);
    const QString kept = storedValue(QStringLiteral("config")).toString();
    // The test itself removed the file with profile 1, so both outcomes are accepted: no document
    // at all, or the last one that was saved.
    EXPECT_TRUE(kept.isEmpty() || Config::fromJson(parseJson(kept)) == first) << "the refused document must not follow";

    Config next = first;
    next.currentProfileId = 3;
    EXPECT_TRUE(runTask(prefs().saveConfig(next)));
    EXPECT_EQ(Config::fromJson(parseJson(storedValue(QStringLiteral("config")).toString())), next);
}

/// A credential store that answers only once the test lets it, as a keyring
/// still busy with a job when its caller goes away.
class HeldSecretStore final : public SecretStore {
public:
    HeldSecretStore() { gate_.start(); }

    // Both strings and entry names are taken by value in this class, because the coroutine goes on
    // after the caller's temporaries are gone. The lookup happens after the wait, so the answer
    // reflects the entries at the time of release.
    [[nodiscard]] QCoro::Task<std::optional<QString>> read(QString entry) override
    {
        co_await held();
        co_return entries.contains(entry) ? std::optional<QString>(entries.value(entry)) : std::nullopt;
    }
    QCoro::Task<void> write(QString entry, QString secret) override
    {
        co_await held();
        // The entry appears only after the wait, so a test sees no trace of a save that is still
        // held.
        entries.insert(entry, secret);
    }
    QCoro::Task<void> remove(QString entry) override
    {
        co_await held();
        entries.remove(entry);
    }

    // Resumes the calls that wait and lets later ones pass straight through. A finished promise
    // cannot be started again, so a test that needs a second wait has to create another store.
    void release() { gate_.finish(); }

    // Open to the tests, which fill and inspect it without going through the held calls.
    QHash<QString, QString> entries;
    /// Holds only the first call; the later ones answer at once, as a
    /// keyring answers a job behind an unlock prompt after later ones.
    bool holdOnlyTheFirst = false;

private:
    // Calls are counted only while holdOnlyTheFirst is set, since && stops before the increment
    // otherwise. The first call then sees 0 and waits, the second sees 1 and returns at once. Set
    // the flag before the first call, or that call goes uncounted and a later one is held in its
    // place.
    QCoro::Task<void> held()
    {
        if (holdOnlyTheFirst && calls_++ > 0) {
            co_return;
        }
        QFuture<void> opened = gate_.future();
        co_await opened;
    }

    int calls_ = 0;

    QPromise<void> gate_;
};

// A call still waiting on the credential store when its preferences are
// destroyed (a settings screen started over anew) ends whole: the save
// reaches the file and the store, the read fills the secrets.
TEST(PreferencesDestroyedWhileWaiting, ASaveOrAReadStillWaitingOnTheCredentialStoreEndsWhole)
{
    test::TempHome home;
    const QString path = home.filePath(QStringLiteral("prefs.ini"));
    // Copies the path, so the opener depends neither on this scope nor on the Preferences that is
    // destroyed.
    const auto open = [path]() { return Preferences::openIniFile(path); };
    auto secrets = std::make_shared<HeldSecretStore>();
    const Config config = configWithSecrets(QStringLiteral("ctrl-secret"), QStringLiteral("pass:word"));

    auto preferences = std::make_unique<Preferences>(open, secrets);
    // QCoro tasks start running when they are called, so the save is already under way when its
    // Preferences is destroyed on the next line.
    QCoro::Task<bool> save = preferences->saveConfig(config);
    // From here on the save can use only what it keeps alive itself. Reaching for a member of the
    // destroyed object after the wait would be a use after free.
    preferences.reset();
    secrets->release();
    EXPECT_TRUE(runTask(std::move(save)));
    EXPECT_EQ(secrets->entries.value(QString::fromLatin1(Preferences::controllerSecretEntry)), u"ctrl-secret");
    EXPECT_EQ(secrets->entries.value(QString::fromLatin1(Preferences::inboundPasswordEntry)), u"pass:word");

    // The gate of the first store stays open, so the read needs a new store to wait on, filled
    // with the entries the save left behind.
    auto held = std::make_shared<HeldSecretStore>();
    held->entries = secrets->entries;
    preferences = std::make_unique<Preferences>(open, held);
    QCoro::Task<std::optional<Json>> read = preferences->getConfigMap();
    preferences.reset();
    held->release();
    const std::optional<Json> map = runTask(std::move(read));
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(Config::fromJson(*map), config);
}

// Two saves in flight: the older one, held by the credential store, ends
// before the newer one writes, so the file and the store keep the newer.
TEST(PreferencesSavesInFlight, AnOlderSaveAnsweredLateDoesNotLandOverANewerOne)
{
    test::TempHome home;
    const QString path = home.filePath(QStringLiteral("prefs.ini"));
    const auto open = [path]() { return Preferences::openIniFile(path); };
    auto secrets = std::make_shared<HeldSecretStore>();
    // Holds the older save at its first credential call while the calls of the newer one would be
    // answered at once. Without an order between saves, the newer would finish first and the older
    // would then overwrite it.
    secrets->holdOnlyTheFirst = true;
    Config older = configWithSecrets(QStringLiteral("old-secret"), QStringLiteral("old-pass"));
    older.currentProfileId = 1;
    Config newer = configWithSecrets(QStringLiteral("new-secret"), QStringLiteral("new-pass"));
    newer.currentProfileId = 2;

    Preferences preferences(open, secrets);
    QCoro::Task<bool> first = preferences.saveConfig(older);
    QCoro::Task<bool> second = preferences.saveConfig(newer);
    // Every turn the newer save could take on its own, before the store
    // answers the older one.
    for (int turn = 0; turn < 20; ++turn) {
        QCoreApplication::processEvents();
    }
    secrets->release();
    EXPECT_TRUE(runTask(std::move(first)));
    EXPECT_TRUE(runTask(std::move(second)));

    // A separate Preferences does the reading, so the answer comes from the file and the
    // credential store and not from what the saving object remembers.
    const std::optional<Json> map = runTask(Preferences(open, secrets).getConfigMap());
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(Config::fromJson(*map).currentProfileId, newer.currentProfileId);
    // Comparing whole configs also catches a mixture, such as the newer document with the older
    // secrets.
    EXPECT_EQ(Config::fromJson(*map), newer);
    EXPECT_EQ(secrets->entries.value(QString::fromLatin1(Preferences::controllerSecretEntry)), u"new-secret");
}

/// The same save and read against the platform credential store.
class PreferencesWithKeychainTest : public PreferencesTest {
protected:
    // The platform keyring outlives the test, so a random service name keeps the entries of each
    // run apart from those of other runs and of the application.
    PreferencesWithKeychainTest()
        : PreferencesTest(std::make_shared<QtKeychainSecretStore>(
            QStringLiteral("tovrin-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces)))
    {
    }
};

TEST_F(PreferencesWithKeychainTest, SecretsRoundTripThroughTheRealKeychain)
{
    // Skips only when both variables are empty; either one being set is enough to try the
    // keychain.
    if (qEnvironmentVariableIsEmpty("TOVRIN_TEST_HOME") && qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        GTEST_SKIP() << "no session bus: run through scripts/test";
    }
    test::LogCapture log;
    const Config config = configWithSecrets(QStringLiteral("ctrl-secret"), QStringLiteral("pass:word"));
    ASSERT_TRUE(runTask(prefs().saveConfig(config)));
    const QString text = storedValue(QStringLiteral("config")).toString();
    EXPECT_FALSE(text.contains(QStringLiteral("ctrl-secret")));
    EXPECT_FALSE(text.contains(QStringLiteral("pass:word")));
    // Asks the keychain itself, which shows that the secrets arrived there and were not merely
    // remembered by the store.
    EXPECT_EQ(runTask(secrets_->read(Preferences::controllerSecretEntry)), QStringLiteral("ctrl-secret"));
    EXPECT_EQ(runTask(secrets_->read(Preferences::inboundPasswordEntry)), QStringLiteral("pass:word"));

    // A second run of the application reads the document back whole.
    Preferences fresh([this]() { return Preferences::openIniFile(path()); }, secrets_);
    const auto map = runTask(fresh.getConfigMap());
    ASSERT_TRUE(map);
    EXPECT_EQ(Config::fromJson(*map), config);

    // This is also the clean-up: the entries are real ones and would otherwise stay in the keyring
    // after the test.
    runTask(fresh.clearPreferences());
    EXPECT_EQ(runTask(secrets_->read(Preferences::controllerSecretEntry)), std::nullopt);
    EXPECT_EQ(runTask(secrets_->read(Preferences::inboundPasswordEntry)), std::nullopt);
    // A credential store that refuses only causes log lines such as "save secret ... failed", so
    // the log has to be checked as well as the results.
    EXPECT_FALSE(log.contains(QStringLiteral("failed")));
}

// The application keeps its secrets under its own service; only a process
// started with another name (a test program) keeps them elsewhere.
TEST(PreferencesKeychainService, IsTheApplicationsUnlessTheEnvironmentNamesAnother)
{
    // The environment belongs to the whole process and the next test depends on this variable, so
    // its value is put back at the end.
    const QByteArray before = qgetenv("TOVRIN_KEYCHAIN_SERVICE");
    // Unset and set to an empty text both give the application's name; only a text that is not
    // empty replaces it.
    const struct {
        const char *set;
        const char *expected;
    } cases[] = {{nullptr, "TovrinVPN"}, {"", "TovrinVPN"}, {"TovrinVPN-test-1", "TovrinVPN-test-1"}};
    for (const auto &entry : cases) {
        if (entry.set == nullptr) {
            qunsetenv("TOVRIN_KEYCHAIN_SERVICE");
        } else {
            qputenv("TOVRIN_KEYCHAIN_SERVICE", entry.set);
        }
        EXPECT_EQ(Preferences::keychainServiceName(), QString::fromLatin1(entry.expected))
            << (entry.set ? entry.set : "(unset)");
    }
    // A null array means that the variable was not set before, so it is removed again rather than
    // left behind as an empty one.
    if (before.isNull()) {
        qunsetenv("TOVRIN_KEYCHAIN_SERVICE");
    } else {
        qputenv("TOVRIN_KEYCHAIN_SERVICE", before);
    }
}

// Every test program keeps its entries under a service of its own, so that
// programs run side by side never meet in the shared keyring.
TEST(PreferencesKeychainService, ATestProgramHasOneOfItsOwn)
{
    // keychainServiceName() follows TOVRIN_KEYCHAIN_SERVICE, so this passes when whatever starts
    // the program sets that variable to a name other than the application's.
    EXPECT_NE(Preferences::keychainServiceName(), QString::fromLatin1(Preferences::keychainService));
}

} // namespace
} // namespace tovrin
