// The rules of the port form, the user agents page and the excluded Wi-Fi
// networks page, on their states over a real container; dialogs are
// answered by a script through the kit's own input controller.

#include "scripted_dialogs.h"

#include "../common/local_http_server.h"
#include "../providers/fakes/wifi_ssid_manager_fake.h"

#include "common/dialogs/dialog.h"
#include "common/net/request.h"
#include "common/settings/memory_secret_store.h"
#include "common/settings/preferences.h"
#include "l10n/app_localizations.h"
#include "providers/actions/store_action.h"
#include "providers/config.h"
#include "providers/on_demand/location_permissions.h"
#include "providers/seams/global_state.h"
#include "providers/seams/wifi_ssid_manager.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "views/general/on_demand_state.h"
#include "views/general/port_form_state.h"
#include "views/general/user_agents_state.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tovrin;
using namespace tovrin::test;

namespace {

// Loads the English texts on the first call and returns that same object afterwards, so the tests
// can compare against literal English messages and hold the reference as long as they like.
const AppLocalizations &english()
{
    static const AppLocalizations l10n
        = AppLocalizations::load(Locale{QStringLiteral("en"), std::nullopt, std::nullopt});
    return l10n;
}

// Builds the five texts in display order: mixed, http, socks, redir, tproxy. The position is also
// the field index that validatePort, portIssues and PortFormState::setText use. Ports left out
// become "0", which the optional fields accept as switched off.
PortTexts portTexts(const QString &mixed, const QString &http = QStringLiteral("0"),
    const QString &socks = QStringLiteral("0"), const QString &redir = QStringLiteral("0"),
    const QString &tproxy = QStringLiteral("0"))
{
    return {mixed, http, socks, redir, tproxy};
}

// ---- the port checks ----

TEST(GeneralPortRules, ValidatePortFollowsTheFormsOrderOfChecks)
{
    // Each case validates a single field against all five texts, because a conflict depends on the
    // other fields too. The same texts can therefore appear twice with a different field, as in
    // the two socks conflicts.
    const AppLocalizations &l10n = english();
    struct Case {
        const char *name;
        PortTexts texts;
        std::size_t field;
        std::optional<QString> want;
    };
    const QString mixedRange = QStringLiteral("Mixed port must be between 1024 and 49151");
    const QString conflict = QStringLiteral("Please enter a different port");
    // Range limits are inclusive: 1024 and 49151 pass, 1023 and 49152 fail. "0" is out of range
    // for the mixed port but allowed for the others, and two optional zeros do not conflict. Ports
    // are compared as numbers, so "08000" and "8000" both mean 8000 and collide. An empty field is
    // left out when another field looks for conflicts.
    const Case cases[] = {
        {"lowest", portTexts("1024"), 0, std::nullopt},
        {"highest", portTexts("49151"), 0, std::nullopt},
        {"below", portTexts("1023"), 0, mixedRange},
        {"above", portTexts("49152"), 0, mixedRange},
        {"mixed off", portTexts("0"), 0, mixedRange},
        {"http off", portTexts("7890", "0"), 1, std::nullopt},
        {"two optional zeros", portTexts("7890", "0", "0"), 2, std::nullopt},
        {"http below", portTexts("7890", "80"), 1, QStringLiteral("Port must be between 1024 and 49151")},
        {"mixed taken by socks", portTexts("7890", "0", "7890"), 0, conflict},
        {"socks taken by mixed", portTexts("7890", "0", "7890"), 2, conflict},
        {"empty", portTexts(""), 0, QStringLiteral("Mixed port cannot be empty")},
        {"not a number", portTexts("78a0"), 0, QStringLiteral("Mixed port must be a number")},
        {"leading zero", portTexts("08000", "8001"), 0, std::nullopt},
        {"leading zero conflicts by value", portTexts("08000", "8000"), 1, conflict},
        {"empty other field is skipped", portTexts("7890", ""), 0, std::nullopt},
    };
    // The case name goes into the failure output, since field and texts alone would not show which
    // row broke.
    for (const Case &c : cases) {
        EXPECT_EQ(validatePort(c.field, c.texts, l10n), c.want) << c.name;
    }
}

// A shared port is reported on both fields that hold it, so 7890 in mixed and socks gives issues 0
// and 2. The list runs by field index, whatever the kind of issue.
TEST(GeneralPortRules, IssuesKeepDisplayOrderSoTheBannerShowsTheFirstField)
{
    const AppLocalizations &l10n = english();
    const QString conflict = QStringLiteral("Please enter a different port");
    EXPECT_EQ(portIssues(portTexts("7890", "0", "7890"), l10n), (QList<PortIssue>{{0, conflict}, {2, conflict}}));
    // Two different kinds of issue at once: the empty mixed field comes first, then "80", which is
    // neither off nor within 1024 to 49151.
    EXPECT_EQ(portIssues(portTexts("", "80"), l10n),
        (QList<PortIssue>{{0, QStringLiteral("Mixed port cannot be empty")},
            {1, QStringLiteral("Port must be between 1024 and 49151")}}));
    EXPECT_TRUE(portIssues(portTexts("7890", "0", "7891"), l10n).isEmpty());
}

TEST(GeneralPortRules, SavedPortsAreTheTextsValuesAndNothingElseChanges)
{
    PatchClashConfig patch;
    // allowLan stands for the settings the port form does not own. It has to come through
    // withPorts as it was set here, while the text "08000" is stored as the number 8000.
    patch.allowLan = true;
    const PatchClashConfig next = withPorts(patch, portTexts("08000", "0", "7891", "7892", "0"));
    EXPECT_EQ(next.mixedPort, 8000);
    EXPECT_EQ(next.port, 0);
    EXPECT_EQ(next.socksPort, 7891);
    EXPECT_EQ(next.redirPort, 7892);
    EXPECT_EQ(next.tproxyPort, 0);
    EXPECT_TRUE(next.allowLan);
}

// ---- states over a container ----

class GeneralStatesTest : public ::testing::Test {
protected:
    // Attaches the scripted host before any state can open a dialog. No container is built here:
    // each test first prepares its Config and then calls start().
    void SetUp() override
    {
        (void)english();
        dialogs.setHost(host);
    }
    // Undoes the setup in dependency order. The saving subscription was made on the container, so
    // it closes while the container still exists. The dialogs object is not part of this fixture,
    // so the host is detached to keep it from reaching the next test.
    void TearDown() override
    {
        saving.close();
        container.reset();
        dialogs.setHost(nullptr);
    }

    // Builds the storage, the provider container and the saving listener from the given config. It
    // has to run before patch(), userAgents() or excluded(), since these dereference the
    // container, which is null until then.
    void start(const Config &config = Config{})
    {
        startedFrom = config;
        // Created before the container because the override below receives only a raw pointer to
        // it. The fixture keeps ownership, and TearDown drops the container first. The lambda
        // copies the path, so opening the file does not go back to the fixture.
        preferences = std::make_unique<Preferences>(
            [path = preferencesPath()]() { return Preferences::openIniFile(path); }, secrets);
        std::vector<BuildOverride> seeds = buildConfigOverrides(config);
        seeds.push_back(preferencesProvider.overrideWithBuild(preferences.get()));
        // The fake Wi-Fi manager is shared with the fixture, so a test can script its answers and
        // read its request count while the container uses the same object.
        seeds.push_back(wifiSsidManagerProvider.overrideWithBuild(std::shared_ptr<WifiSsidManager>(wifi)));
        container = std::make_unique<ProviderContainer>(seeds);
        // The listener can be attached only once the container exists. Its subscription is held in
        // a member so that it lasts for the whole test, until TearDown closes it.
        saving = listenConfigForSaving(*container);
    }

    // The settings file lies in the test's own temporary home. Tests that need a failing store
    // create a folder at exactly this path.
    [[nodiscard]] QString preferencesPath() const { return home.filePath(QStringLiteral("prefs/preferences.ini")); }
    // Reads the live provider value, not the file. Tests of what was stored go through
    // preferences->getConfigMap() instead.
    PatchClashConfig patch() { return container->read(patchClashConfigProvider); }
    QStringList userAgents() { return container->read(appSettingProvider).userAgents; }
    QStringList excluded() { return container->read(excludeSSIDsProvider); }

    // Declared first and so destroyed last, after the preferences and the container that may still
    // use files below it.
    TempHome home;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::unique_ptr<Preferences> preferences;
    std::shared_ptr<ScriptedDialogHost> host = std::make_shared<ScriptedDialogHost>();
    std::shared_ptr<ScriptedWifiSsidManager> wifi = std::make_shared<ScriptedWifiSsidManager>();
    Config startedFrom;
    std::unique_ptr<ProviderContainer> container;
    ProviderSubscription saving;
};

// ---- the port form's state ----

TEST_F(GeneralStatesTest, PortFormReadsThePatchOnceAndKeepsItsTexts)
{
    Config config;
    config.patchClashConfig.socksPort = 7891;
    start(config);
    PortFormState form;
    form.setContainer(container.get());
    EXPECT_EQ(form.texts(), (QStringList{"7890", "0", "7891", "0", "0"}));
    // Changes the mixed port behind the form's back. The form took its texts when the container
    // was set, so it still shows 7890 and not 9000; an outside change must not overwrite what the
    // user is typing.
    container->notifier(patchClashConfigProvider).update([](PatchClashConfig p) {
        p.mixedPort = 9000;
        return p;
    });
    EXPECT_EQ(form.texts().first(), "7890");
    // Digits only, five at most.
    EXPECT_EQ(form.setText(1, QStringLiteral("8a0 801")), "80801");
    // The cap cuts the end off: of "123456" the first five digits remain. setText returns the text
    // it kept, here as in the check above, where "8a0 801" loses its letter and its space.
    EXPECT_EQ(form.setText(1, QStringLiteral("123456")), "12345");
}

TEST_F(GeneralStatesTest, PortFormWithAnIssueStoresNothingAndStaysOpen)
{
    start();
    PortFormState form;
    form.setContainer(container.get());
    QSignalSpy done(&form, &PortFormState::done);
    // 7890 is already the default mixed port. The conflict arises with the next line, which gives
    // the socks field the same number.
    form.setText(0, QStringLiteral("7890"));
    form.setText(2, QStringLiteral("7890"));
    // messages() has one entry for each of the five fields, with an empty string where nothing is
    // wrong, while issueText() gives the one text for the banner.
    EXPECT_EQ(
        form.messages(), (QStringList{"Please enter a different port", "", "Please enter a different port", "", ""}));
    EXPECT_EQ(form.issueText(), "Please enter a different port");
    runTask(form.update());
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(patch(), PatchClashConfig{});
    // The file does not even exist, so the refused update did not write the unchanged settings
    // either.
    EXPECT_FALSE(QFile::exists(preferencesPath()));
}

TEST_F(GeneralStatesTest, PortFormSavesAllFivePortsInTheFileThenCloses)
{
    start();
    PortFormState form;
    form.setContainer(container.get());
    QSignalSpy done(&form, &PortFormState::done);
    const QStringList texts{"7891", "7892", "7893", "0", "7895"};
    // The texts are distinct apart from the single "0", so a value stored under the wrong port
    // would show in the checks below.
    for (int i = 0; i < texts.size(); ++i) {
        form.setText(i, texts[i]);
    }
    runTask(form.update());
    EXPECT_EQ(done.count(), 1);
    // Read directly after the task ends, with no further waiting: the save has to be complete by
    // the time update() finishes and done is emitted.
    const std::optional<Json> map = runTask(preferences->getConfigMap());
    ASSERT_TRUE(map);
    const PatchClashConfig stored = Config::fromJson(*map).patchClashConfig;
    EXPECT_EQ(stored.mixedPort, 7891);
    EXPECT_EQ(stored.port, 7892);
    EXPECT_EQ(stored.socksPort, 7893);
    EXPECT_EQ(stored.redirPort, 0);
    EXPECT_EQ(stored.tproxyPort, 7895);
}

// On a failed save the two sides part: the provider goes back to 7890 and 7891, while the form
// keeps the typed 7999 so that the user can try again without retyping.
TEST_F(GeneralStatesTest, PortFormRefusedByTheStoreStaysOpenWithTheOldPorts)
{
    Config config;
    config.patchClashConfig.socksPort = 7891;
    start(config);
    // The file cannot be written where a folder stands.
    ASSERT_TRUE(QDir().mkpath(preferencesPath()));
    // The form opens normally here; the folder standing in for the file matters only once update()
    // tries to save.
    PortFormState form;
    form.setContainer(container.get());
    QSignalSpy done(&form, &PortFormState::done);
    form.setText(0, QStringLiteral("7999"));
    runTask(form.update());
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(form.issueText(), "Failed to save the change; it has been rolled back");
    EXPECT_EQ(form.texts().first(), "7999");
    EXPECT_EQ(patch().mixedPort, 7890);
    EXPECT_EQ(patch().socksPort, 7891);
    // busy() has to be cleared on the failing path as well, or the open form would still count as
    // saving.
    EXPECT_FALSE(form.busy());
    // The next edit takes the message away.
    form.setText(0, QStringLiteral("7998"));
    EXPECT_EQ(form.issueText(), "");
}

TEST_F(GeneralStatesTest, PortFormResetAsksThenStoresTheDefaults)
{
    Config config;
    config.patchClashConfig.mixedPort = 8000;
    config.patchClashConfig.socksPort = 8001;
    start(config);
    PortFormState form;
    form.setContainer(container.get());
    QSignalSpy done(&form, &PortFormState::done);

    // Answers are queued before the call that opens the dialog. This one declines, so neither the
    // stored ports nor the texts may change.
    host->steps.append(ScriptedDialogHost::answering(false));
    runTask(form.reset());
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(patch().mixedPort, 8000);
    EXPECT_EQ(form.texts(), (QStringList{"8000", "0", "8001", "0", "0"}));
    ASSERT_EQ(host->shown.size(), 1);
    // This reference points into host->shown, so it is read before the second reset shows another
    // dialog and the list grows. std::get also fails the test if a different kind of dialog was
    // shown.
    const auto &question = std::get<CommonDialogContent>(host->shown.first());
    EXPECT_EQ(question.message, "Are you sure you want to reset?");
    EXPECT_TRUE(question.destructive);
    EXPECT_EQ(
        question.actions, (QList<DialogAction>{{QStringLiteral("Cancel"), false}, {QStringLiteral("Reset"), true}}));

    host->steps.append(ScriptedDialogHost::answering(true));
    runTask(form.reset());
    EXPECT_EQ(done.count(), 1);
    const std::optional<Json> map = runTask(preferences->getConfigMap());
    ASSERT_TRUE(map);
    const PatchClashConfig stored = Config::fromJson(*map).patchClashConfig;
    // The defaults are 7890 for the mixed port and 0, meaning off, for socks. They replace 8000
    // and 8001 in the stored map, not merely in the form.
    EXPECT_EQ(stored.mixedPort, 7890);
    EXPECT_EQ(stored.socksPort, 0);
}

// A confirmed reset takes the same failure path as update(): no done signal, the stored port back
// at 8000 and the same message on the form.
TEST_F(GeneralStatesTest, PortFormResetRefusedByTheStoreKeepsTheFormOpen)
{
    Config config;
    config.patchClashConfig.mixedPort = 8000;
    start(config);
    ASSERT_TRUE(QDir().mkpath(preferencesPath()));
    PortFormState form;
    form.setContainer(container.get());
    QSignalSpy done(&form, &PortFormState::done);
    host->steps.append(ScriptedDialogHost::answering(true));
    runTask(form.reset());
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(patch().mixedPort, 8000);
    EXPECT_EQ(form.issueText(), "Failed to save the change; it has been rolled back");
}

// ---- the user agents page's state ----

const QString kVerge = QStringLiteral("clash-verge/v2.4.2");
// With the constant above, this is the list a default config holds, in that order. Tests that call
// start() without a config rely on both strings matching it exactly.
const QString kCfw = QStringLiteral("ClashforWindows/0.19.23");

// The first occurrence of a string keeps its place and later ones are dropped, so a, b, a becomes
// a, b. A chosen string that is not in the list goes to the end, even when the list is empty; one
// already listed is not added twice.
TEST(GeneralUserAgentRules, ShownListDropsLaterDuplicatesAndAppendsAMissingChoice)
{
    struct Case {
        QStringList stored;
        std::optional<QString> chosen;
        QStringList want;
    };
    const Case cases[] = {
        {{"a", "b"}, std::nullopt, {"a", "b"}},
        {{"a", "b", "a"}, std::nullopt, {"a", "b"}},
        {{"a", "b"}, QStringLiteral("b"), {"a", "b"}},
        {{"a", "b"}, QStringLiteral("c"), {"a", "b", "c"}},
        {{}, QStringLiteral("c"), {"c"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(visibleUserAgents(c.stored, c.chosen), c.want) << c.stored.join(',').toStdString();
    }
}

// Unwanted characters are removed, not replaced by a space, so "line\r\nbreak" becomes
// "linebreak". Besides the ASCII control characters this covers 0x7f, 0x85 and the Unicode line
// and paragraph separators. Printable text outside ASCII stays.
TEST(GeneralUserAgentRules, TheFieldDropsEveryCharacterThatWouldBreakAHeader)
{
    struct Case {
        QString typed;
        QString kept;
    };
    // The control characters are appended as QChar values; a NUL written inside a plain string
    // literal would end the string there when it is converted to QString.
    const Case cases[] = {
        {"agent/1.0", "agent/1.0"},
        {"a\tb", "ab"},
        {"line\r\nbreak", "linebreak"},
        {QString("nul") + QChar(0) + "x", "nulx"},
        {QString("del") + QChar(0x7f) + QChar(0x85) + "x", "delx"},
        {QString("sep") + QChar(0x2028) + QChar(0x2029) + "x", "sepx"},
        {QString::fromUtf8("Mozilla/5.0 (中文; ü)"), QString::fromUtf8("Mozilla/5.0 (中文; ü)")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(userAgentInputFilter(c.typed), c.kept);
    }
}

// No stored choice means the Default entry is selected, which chosen() reports as an empty
// optional and not as a string.
TEST_F(GeneralStatesTest, UserAgentsDefaultsShowDefaultChosenAndTheTwoStrings)
{
    start();
    UserAgentsViewState page;
    page.setContainer(container.get());
    EXPECT_EQ(page.entries(), (QStringList{kVerge, kCfw}));
    EXPECT_FALSE(page.chosen().has_value());
    EXPECT_TRUE(page.sortable());
}

TEST_F(GeneralStatesTest, UserAgentAddStoresTrimmedAndRefusesARepeat)
{
    start();
    UserAgentsViewState page;
    page.setContainer(container.get());
    host->steps.append(host->typing(QStringLiteral("  my-agent/1.0  ")));
    runTask(page.addEntry());
    EXPECT_EQ(userAgents(), (QStringList{kVerge, kCfw, "my-agent/1.0"}));
    // Inspected before the next addEntry(), because the reference points into host->shown and
    // later dialogs are added there.
    const auto &dialog = std::get<InputDialogContent>(host->shown.first());
    EXPECT_EQ(dialog.title, "Add");
    EXPECT_EQ(dialog.hintText, "User-Agent");
    EXPECT_EQ(dialog.maxLength, 512);

    // Two answers are queued and each addEntry() uses up one, in order, so the repeat error comes
    // before the empty one. Three spaces count as empty because the text is trimmed before it is
    // checked.
    host->steps.append(host->typing(kVerge));
    host->steps.append(host->typing(QStringLiteral("   ")));
    runTask(page.addEntry());
    runTask(page.addEntry());
    EXPECT_EQ(host->inputErrors, (QStringList{"User-Agent already exists", "User-Agent cannot be empty"}));
    EXPECT_EQ(userAgents(), (QStringList{kVerge, kCfw, "my-agent/1.0"}));
}

TEST_F(GeneralStatesTest, UserAgentFieldCapsAt512AndDropsPastedBreaks)
{
    start();
    UserAgentsViewState page;
    page.setContainer(container.get());
    // One character over the limit: typing 513 leaves 512, and the entry is stored shortened
    // instead of being refused.
    host->steps.append(host->typing(QString(513, QChar('x'))));
    runTask(page.addEntry());
    EXPECT_EQ(userAgents().last(), QString(512, QChar('x')));

    host->steps.append(host->typing(QStringLiteral("pasted\tagent\r\n/2")));
    runTask(page.addEntry());
    EXPECT_EQ(userAgents().last(), "pastedagent/2");

    // A full field refuses the next character whole.
    InputDialog full(std::get<InputDialogContent>(host->shown.first()));
    // A dialog built from the recorded content has the same 512 limit as the page's own, so the
    // field can be tested at its limit without going through the page.
    full.edit(QString(512, QChar('y')));
    EXPECT_EQ(full.edit(QString(512, QChar('y')) + "z"), QString(512, QChar('y')));
}

TEST_F(GeneralStatesTest, UserAgentEditWithoutAChangeSavesNothing)
{
    Config config;
    // The duplicate serves as a marker. A change saves the list as shown, without duplicates, so
    // finding it still there after both edits proves that neither of them wrote anything.
    config.appSettingProps.userAgents = {kVerge, kCfw, kVerge};
    start(config);
    UserAgentsViewState page;
    page.setContainer(container.get());
    host->steps.append(host->typing(kCfw));
    // Blanks around the text are trimmed before it is compared with the old entry, so this counts
    // as no change, just like typing the same string.
    host->steps.append(host->typing(QStringLiteral("  ") + kCfw + QStringLiteral(" ")));
    runTask(page.editEntry(kCfw));
    runTask(page.editEntry(kCfw));
    // The stored duplicate stays: nothing was written.
    EXPECT_EQ(userAgents(), (QStringList{kVerge, kCfw, kVerge}));
    EXPECT_EQ(std::get<InputDialogContent>(host->shown.first()).title, "Edit");
    EXPECT_EQ(std::get<InputDialogContent>(host->shown.first()).value, kCfw);
}

// An edit replaces the entry in its place. Editing an entry that is not chosen leaves globalUa
// alone; editing the chosen one has to update it too, or it would still name a string that is no
// longer in the list.
TEST_F(GeneralStatesTest, UserAgentEditOfTheChosenEntryMovesTheChoice)
{
    Config config;
    config.patchClashConfig.globalUa = kCfw;
    start(config);
    UserAgentsViewState page;
    page.setContainer(container.get());
    host->steps.append(host->typing(QStringLiteral("other/1")));
    runTask(page.editEntry(kVerge));
    EXPECT_EQ(userAgents(), (QStringList{"other/1", kCfw}));
    EXPECT_EQ(patch().globalUa, kCfw);

    host->steps.append(host->typing(QStringLiteral("cfw/2")));
    runTask(page.editEntry(kCfw));
    EXPECT_EQ(userAgents(), (QStringList{"other/1", "cfw/2"}));
    EXPECT_EQ(patch().globalUa, QStringLiteral("cfw/2"));
}

TEST_F(GeneralStatesTest, UserAgentDeleteAsksAndMovesTheChoiceToDefault)
{
    Config config;
    config.appSettingProps.userAgents = {kVerge, kCfw, "third/1"};
    config.patchClashConfig.globalUa = kCfw;
    start(config);
    UserAgentsViewState page;
    page.setContainer(container.get());

    host->steps.append(ScriptedDialogHost::answering(false));
    runTask(page.removeEntry(kCfw));
    EXPECT_EQ(userAgents(), (QStringList{kVerge, kCfw, "third/1"}));
    // Read before the next removal, since the reference points into host->shown.
    const auto &question = std::get<CommonDialogContent>(host->shown.first());
    EXPECT_EQ(question.title, "Tip");
    EXPECT_EQ(question.message, "Are you sure you want to delete this User-Agent?");
    EXPECT_TRUE(question.destructive);
    EXPECT_EQ(question.actions.last().label, "Delete");

    // Removing an entry that is not chosen must leave the choice as it is. The removal after it
    // takes the chosen entry, and globalUa then becomes empty instead of passing to a neighbour.
    host->steps.append(ScriptedDialogHost::answering(true));
    runTask(page.removeEntry(kVerge));
    EXPECT_EQ(userAgents(), (QStringList{kCfw, "third/1"}));
    EXPECT_EQ(patch().globalUa, kCfw);

    host->steps.append(ScriptedDialogHost::answering(true));
    runTask(page.removeEntry(kCfw));
    EXPECT_EQ(userAgents(), (QStringList{"third/1"}));
    EXPECT_FALSE(patch().globalUa.has_value());
    // One entry: no sort mode.
    EXPECT_FALSE(page.sortable());
}

// Opening the page changes only what is shown: the duplicate is hidden and custom/9 is added at
// the end, while the stored list stays as it was.
TEST_F(GeneralStatesTest, UserAgentChoiceMissingFromTheListIsShownLastAndStoredByTheNextChange)
{
    Config config;
    config.appSettingProps.userAgents = {kVerge, kCfw, kVerge};
    config.patchClashConfig.globalUa = QStringLiteral("custom/9");
    start(config);
    UserAgentsViewState page;
    page.setContainer(container.get());
    EXPECT_EQ(page.entries(), (QStringList{kVerge, kCfw, "custom/9"}));
    EXPECT_EQ(userAgents(), (QStringList{kVerge, kCfw, kVerge}));

    // The indexes refer to the shown list. Moving entry 1 to 0 turns kVerge, kCfw, custom/9 into
    // kCfw, kVerge, custom/9, and that whole list is stored, which drops the duplicate and adds
    // the choice for good.
    page.reorder(1, 0);
    EXPECT_EQ(userAgents(), (QStringList{kCfw, kVerge, "custom/9"}));
    EXPECT_EQ(page.entries(), userAgents());
}

TEST_F(GeneralStatesTest, UserAgentSelectChoosesAndNullChoosesDefault)
{
    start();
    UserAgentsViewState page;
    page.setContainer(container.get());
    page.select(kCfw);
    EXPECT_EQ(patch().globalUa, kCfw);
    EXPECT_EQ(page.chosenValue(), QVariant(kCfw));
    // A null QVariant stands for the Default entry and clears globalUa, so no empty string is
    // stored.
    page.select(QVariant());
    EXPECT_FALSE(patch().globalUa.has_value());
}

TEST_F(GeneralStatesTest, ADownloadSendsTheChosenUserAgentAndTheApplicationsOwnWithDefault)
{
    start();
    UserAgentsViewState page;
    page.setContainer(container.get());
    GlobalState global;
    global.packageInfo.version = QStringLiteral("1.2.3");
    global.container = container.get();
    Request client;
    // The deleter does nothing because global lives on the stack and must not be deleted by the
    // pointer. It is declared before client, so it is destroyed after it and the source stays
    // valid for the client's whole life.
    client.setUserAgentSource(std::shared_ptr<const GlobalStateUa>(&global, [](const GlobalStateUa *) {}));
    LocalHttpServer server([](const SeenRequest &) { return CannedReply{httpResponse(200, "ok")}; });
    const QString url = QStringLiteral("http://127.0.0.1:%1/sub").arg(server.port());

    // Client and source are set up once and only the choice changes between the two downloads, so
    // the header has to be worked out for each request.
    page.select(kCfw);
    (void)runTask(client.getFileResponseForUrl(url));
    page.select(QVariant());
    (void)runTask(client.getFileResponseForUrl(url));
    // Must hold before the at() calls below, which need both requests to be there.
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests().at(0).headers.value("user-agent"), kCfw.toUtf8());
    EXPECT_EQ(server.requests().at(1).headers.value("user-agent"), global.packageInfo.ua().toUtf8());
    EXPECT_TRUE(global.packageInfo.ua().contains(QStringLiteral("1.2.3")));
}

// ---- the excluded Wi-Fi networks page's state ----

TEST(GeneralSsidRules, ChecksTakeTheTextAsTyped)
{
    const AppLocalizations &l10n = english();
    const QStringList list{"Office", "Cafe"};
    struct Case {
        QString text;
        std::optional<QString> editing;
        std::optional<QString> want;
    };
    // Unlike user agents, network names are not trimmed, since blanks can be part of an SSID:
    // three spaces are a valid name and " Cafe " differs from "Cafe". An entry being edited may
    // keep its own name but may not take that of another.
    const Case cases[] = {
        {"", std::nullopt, QStringLiteral("SSID cannot be empty")},
        {"Cafe", std::nullopt, QStringLiteral("SSID already exists")},
        {"Cafe", QStringLiteral("Cafe"), std::nullopt},
        {"Cafe", QStringLiteral("Office"), QStringLiteral("SSID already exists")},
        {"   ", std::nullopt, std::nullopt},
        {" Cafe ", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(validateSsid(c.text, c.editing, list, l10n), c.want) << c.text.toStdString();
    }
}

TEST_F(GeneralStatesTest, SsidAddAppendsAndEditMovesToTheEnd)
{
    Config config;
    config.excludeSSIDs = {"Office", "Cafe"};
    start(config);
    OnDemandViewState page;
    page.setContainer(container.get());
    host->steps.append(host->typing(QStringLiteral("Home")));
    runTask(page.addOrEdit(std::nullopt));
    EXPECT_EQ(excluded(), (QStringList{"Office", "Cafe", "Home"}));
    host->steps.append(host->typing(QStringLiteral("Work")));
    // Editing removes the old name and appends the new one: Office, Cafe, Home becomes Cafe, Home,
    // Work. User agents differ here, as their edits keep the position.
    runTask(page.addOrEdit(QStringLiteral("Office")));
    EXPECT_EQ(excluded(), (QStringList{"Cafe", "Home", "Work"}));
    EXPECT_EQ(host->titles(), (QStringList{"Add SSID", "Edit SSID"}));
    EXPECT_EQ(std::get<InputDialogContent>(host->shown.last()).value, "Office");
}

TEST_F(GeneralStatesTest, SsidRepeatIsRefusedBlanksAreKeptAndTheFieldCapsAt32)
{
    Config config;
    config.excludeSSIDs = {"Office", "Cafe"};
    start(config);
    OnDemandViewState page;
    page.setContainer(container.get());
    host->steps.append(host->typing(QStringLiteral("Cafe")));
    runTask(page.addOrEdit(std::nullopt));
    EXPECT_EQ(host->inputErrors, QStringList{"SSID already exists"});
    // Keeping the same name while editing is not a repeat. Cafe is already last, so moving it to
    // the end leaves the order as it was.
    host->steps.append(host->typing(QStringLiteral("Cafe")));
    runTask(page.addOrEdit(QStringLiteral("Cafe")));
    EXPECT_EQ(excluded(), (QStringList{"Office", "Cafe"}));

    host->steps.append(host->typing(QStringLiteral("  ")));
    runTask(page.addOrEdit(std::nullopt));
    host->steps.append(host->typing(QStringLiteral(" Home ")));
    runTask(page.addOrEdit(std::nullopt));
    // The field keeps 32 of the 33 characters, and the shortened name is stored.
    host->steps.append(host->typing(QString(33, QChar('w'))));
    runTask(page.addOrEdit(std::nullopt));
    EXPECT_EQ(excluded(), (QStringList{"Office", "Cafe", "  ", " Home ", QString(32, QChar('w'))}));
}

TEST_F(GeneralStatesTest, SsidSelectionDeleteKeepsTheOthersOrderAndClearsIt)
{
    Config config;
    config.excludeSSIDs = {"A", "B", "C", "D"};
    start(config);
    OnDemandViewState page;
    page.setContainer(container.get());
    EXPECT_FALSE(page.selecting());
    // C is selected before A, yet selection() returns A, C: it follows the order of the list, not
    // that of the presses.
    page.toggleSelected(QStringLiteral("C"));
    page.toggleSelected(QStringLiteral("A"));
    EXPECT_TRUE(page.selecting());
    EXPECT_EQ(page.selection(), (QStringList{"A", "C"}));
    page.selectAll();
    EXPECT_EQ(page.selection(), (QStringList{"A", "B", "C", "D"}));
    // With everything already selected, selectAll() clears the selection, and that also ends
    // selecting().
    page.selectAll();
    EXPECT_FALSE(page.selecting());

    page.toggleSelected(QStringLiteral("B"));
    page.toggleSelected(QStringLiteral("D"));
    // Deletes at once without a question, which is why no dialog is expected below, and leaves
    // nothing selected.
    page.deleteSelected();
    EXPECT_EQ(excluded(), (QStringList{"A", "C"}));
    EXPECT_FALSE(page.selecting());
    EXPECT_TRUE(host->shown.isEmpty());

    page.reorder(1, 0);
    EXPECT_EQ(excluded(), (QStringList{"C", "A"}));
}

// Both pages share one container, so without a separate selectionKey() the second would open with
// the first one's A already selected.
TEST_F(GeneralStatesTest, EachOpeningHasASelectionOfItsOwn)
{
    Config config;
    config.excludeSSIDs = {"A"};
    start(config);
    OnDemandViewState first;
    first.setContainer(container.get());
    first.toggleSelected(QStringLiteral("A"));
    OnDemandViewState second;
    second.setContainer(container.get());
    EXPECT_NE(first.selectionKey(), second.selectionKey());
    EXPECT_FALSE(second.selecting());
}

class GeneralPermissionTest : public GeneralStatesTest {
protected:
    // The base setup comes first, then the container, then the page that is bound to it. Tests of
    // this fixture get a ready page and must not call start() again, because the page would still
    // be bound to the earlier container.
    void SetUp() override
    {
        GeneralStatesTest::SetUp();
        start();
        page.setContainer(container.get());
    }
    // Sets the provider's state directly, without going through the fake manager, so
    // wifi->requests still counts only what the page caused.
    void setPermission(WifiSsidPermission permission)
    {
        container->notifier(locationPermissionsProvider).setState(permission);
    }
    OnDemandViewState page;
};

TEST_F(GeneralPermissionTest, GrantedDoesNothing)
{
    setPermission(WifiSsidPermission::granted);
    EXPECT_TRUE(page.granted());
    runTask(page.handleAuthorize());
    EXPECT_EQ(wifi->requests, 0);
    EXPECT_TRUE(host->shown.isEmpty());
}

// The system is not asked again after a permanent refusal; the user goes straight to the guide for
// changing the setting by hand.
TEST_F(GeneralPermissionTest, PermanentlyDeniedShowsTheGuideWithoutAsking)
{
    setPermission(WifiSsidPermission::permanentlyDenied);
    runTask(page.handleAuthorize());
    EXPECT_EQ(wifi->requests, 0);
    ASSERT_EQ(host->shown.size(), 1);
    const auto &guide = std::get<CommonDialogContent>(host->shown.first());
    EXPECT_EQ(guide.title, "Location permission required");
    EXPECT_TRUE(guide.message.contains("3. Find and check Tovrin VPN in the list"));
    // Not cancelable: one button only.
    EXPECT_EQ(guide.actions.size(), 1);
}

TEST_F(GeneralPermissionTest, DeniedAsksTheSystemAndFollowsTheAnswer)
{
    struct Case {
        WifiSsidPermission answer;
        QStringList titles;
    };
    const Case cases[] = {
        {WifiSsidPermission::granted, {}},
        {WifiSsidPermission::denied, {"Location permission required"}},
        {WifiSsidPermission::permanentlyDenied, {"Location permission required"}},
    };
    // A running total, because the fake's counter is not reset between cases, while the list of
    // shown dialogs is cleared each time.
    int asked = 0;
    for (const Case &c : cases) {
        // Each case leaves its answer in the provider, so the state is put back to denied.
        // Otherwise the next case could start from granted, where handleAuthorize() makes no
        // request.
        setPermission(WifiSsidPermission::denied);
        host->shown.clear();
        wifi->requestAnswer = c.answer;
        runTask(page.handleAuthorize());
        EXPECT_EQ(wifi->requests, ++asked);
        EXPECT_EQ(container->read(locationPermissionsProvider), c.answer);
        EXPECT_EQ(host->titles(), c.titles);
    }
}

TEST_F(GeneralPermissionTest, TheDeniedAnswerOffersGo)
{
    wifi->requestAnswer = WifiSsidPermission::denied;
    runTask(page.handleAuthorize());
    ASSERT_EQ(host->shown.size(), 1);
    const auto &told = std::get<CommonDialogContent>(host->shown.first());
    EXPECT_EQ(told.message,
        "Location permission was denied, so the current Wi-Fi name cannot be read. Please enable location permission "
        "manually in system settings.");
    EXPECT_EQ(told.actions.last().label, "Go");
}

TEST_F(GeneralPermissionTest, TwoQuickPressesMakeOneRequest)
{
    // Holding the answer back keeps the first request open, so the second press arrives while it
    // is still in flight.
    wifi->holdRequests = true;
    wifi->requestAnswer = WifiSsidPermission::denied;
    page.authorize();
    page.authorize();
    EXPECT_EQ(wifi->requests, 1);
    wifi->answerRequest();
    // authorize() gives no task to wait for, so the event loop runs until the dialog appears. The
    // counts are then checked again to catch a second request or dialog that came only after the
    // answer.
    EXPECT_TRUE(spinUntil([&] { return !host->shown.isEmpty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(wifi->requests, 1);
    EXPECT_EQ(host->shown.size(), 1);
}

TEST_F(GeneralPermissionTest, APlatformErrorIsOnlyLogged)
{
    LogCapture log;
    wifi->requestFailure = ScriptedWifiSsidManager::Failure::platform;
    // The failure must end in the log and not escape from the task or open a dialog. It also has
    // to clear the in-flight mark, or later presses would be taken for repeats.
    runTask(page.handleAuthorize());
    EXPECT_TRUE(host->shown.isEmpty());
    EXPECT_TRUE(log.contains(
        QStringLiteral("requestPermission error PlatformException(DENIED_BY_HOST, request refused, null)")));
    // The state layer can ask again.
    EXPECT_FALSE(container->notifier(locationPermissionsProvider).requestInFlight());
}

} // namespace
