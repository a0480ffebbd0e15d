/*
 * Tests the state behind the added rules page against a database, calling its methods directly
 * with no window. A test seeds rows, acts through page(), then compares the visible lines with the
 * stored ones. The visible list changes at once while the write follows, so drain() has to run
 * before stored rows are read or the database is closed. Notices raised on the way land in a host
 * that the fixture sets up and that the tests can read.
 */
#include "rules_fixture.h"

#include "views/rules/added_rules_state.h"
#include "views/rules/rule_form_state.h"

#include "base/yaml_reader.h"
#include "common/config/config_builder.h"
#include "support/notice_host.h"

#include <gtest/gtest.h>

using namespace tovrin;
using namespace tovrin::test;

namespace {

class AddedRulesStateTest : public RulesDatabaseFixture {
protected:
    void SetUp() override
    {
        // The base comes first, so that everything it prepares is there before the notice host is
        // put in place.
        RulesDatabaseFixture::SetUp();
        dialogs.setHost(notices);
    }
    void TearDown() override
    {
        // The state was given a bare pointer to the container, so it goes before the base can take
        // the container down. The host is cleared last and stays in place while the base finishes.
        state.reset();
        RulesDatabaseFixture::TearDown();
        dialogs.setHost(nullptr);
    }

    // Builds the state on the first call, so a test seeds before it calls this and the first load
    // already finds the rows; drain() lets that load end. After state.reset() the next call builds
    // a new state over the container that stands then, which is how a reopen is tested.
    AddedRulesState &page()
    {
        if (!state) {
            state = std::make_unique<AddedRulesState>();
            state->setContainer(container.get());
            drain();
        }
        return *state;
    }

    /// The visible rules' lines, in order.
    QStringList shown()
    {
        QStringList lines;
        for (const Rule &rule : page().visible()) {
            lines.append(rule.rawValue());
        }
        return lines;
    }

    // A rule's key is its id as decimal text. The index counts visible rules, so after a search
    // the same index can name another rule; keys that are to outlast a search are taken before it.
    QString keyAt(int index) { return QString::number(page().visible().at(index).id); }

    // Reads the database and not the state, so a change made through page() counts here only after
    // drain().
    QStringList storedLines()
    {
        QStringList lines;
        for (const Rule &rule : storedRules()) {
            lines.append(rule.rawValue());
        }
        return lines;
    }

    std::shared_ptr<NoticeHost> notices = std::make_shared<NoticeHost>();
    // Null until page() is first called.
    std::unique_ptr<AddedRulesState> state;
};

// Terms are split at spaces, matched without regard to case, and must all be found. "geosite,cn"
// is one term: the line "GEOSITE,geolocation-!cn,REJECT" holds both words but not that text, so
// only the first GEOSITE rule is found.
TEST_F(AddedRulesStateTest, SearchMatchesEveryTermInTypeNameOrLine)
{
    seed({"DOMAIN-SUFFIX,google.com,DIRECT", "GEOSITE,cn,DIRECT", "GEOSITE,geolocation-!cn,REJECT",
        "IP-CIDR,10.0.0.0/8,DIRECT,no-resolve"});
    ASSERT_EQ(page().count(), 4);
    // The empty search expects what shown() returns here, before any search is set, which is all
    // four rules.
    const std::vector<std::pair<const char *, QStringList>> cases{
        {"", shown()},
        {"geosite", {"GEOSITE,cn,DIRECT", "GEOSITE,geolocation-!cn,REJECT"}},
        {"  GEOSITE   reject ", {"GEOSITE,geolocation-!cn,REJECT"}},
        {"domain_suffix", {"DOMAIN-SUFFIX,google.com,DIRECT"}},
        {"no-resolve", {"IP-CIDR,10.0.0.0/8,DIRECT,no-resolve"}},
        {"geosite,cn", {"GEOSITE,cn,DIRECT"}},
        {"nothing", {}},
    };
    for (const auto &[text, expected] : cases) {
        page().search(QString::fromUtf8(text));
        EXPECT_EQ(shown(), expected) << text;
        EXPECT_EQ(page().searching(), !QString::fromUtf8(text).trimmed().isEmpty()) << text;
        EXPECT_EQ(page().model()->rowCount(), expected.size()) << text;
    }
}

TEST_F(AddedRulesStateTest, AnEditedRuleIsFoundByItsNewText)
{
    seed({"DOMAIN,old.com,DIRECT"});
    page().search(QStringLiteral("old"));
    ASSERT_EQ(page().count(), 1);
    // The copy keeps the id of the rule it was taken from, which makes the put below an edit and
    // not a second rule.
    Rule edited = page().visible().first();
    edited.content = QStringLiteral("new.com");
    page().put(QVariant::fromValue(edited));
    EXPECT_EQ(page().count(), 0);
    page().search(QStringLiteral("new"));
    EXPECT_EQ(page().count(), 1);
}

TEST_F(AddedRulesStateTest, FormRulesGoFirstAndEditsKeepTheirPlaceAcrossAReopen)
{
    seed({"DOMAIN,a.com,DIRECT", "DOMAIN,b.com,DIRECT"});
    RuleFormState form;
    form.setContent(QStringLiteral("new.com"));
    page().put(form.submit());
    EXPECT_EQ(shown().first(), QStringLiteral("DOMAIN,new.com,DIRECT"));

    RuleFormState edit;
    // The new rule took index 0 and moved the others down by one, so b.com is now at 2.
    edit.start(page().ruleOf(keyAt(2)).value<Rule>());
    edit.setContent(QStringLiteral("b2.com"));
    page().put(edit.submit());
    const QStringList expected{"DOMAIN,new.com,DIRECT", "DOMAIN,a.com,DIRECT", "DOMAIN,b2.com,DIRECT"};
    EXPECT_EQ(shown(), expected);
    drain();

    // The state goes before the container it points to, and the container before the database.
    // shown() then builds a fresh state, so equal lists mean that the order itself was stored.
    state.reset();
    container.reset();
    closeDatabase();
    openDatabase();
    EXPECT_EQ(shown(), expected);
}

// The rules given to putAll() go to the front as a block in the order given. Put one at a time,
// each would go first and the two would end up the other way round.
TEST_F(AddedRulesStateTest, PresetsGoBeforeTheOlderRulesInPresetOrder)
{
    seed({"DOMAIN,a.com,DIRECT"});
    QVariantList rules;
    for (const QString &line : {QStringLiteral("AND,((NETWORK,UDP),(DST-PORT,443)),REJECT-DROP"),
             QStringLiteral("AND,((NETWORK,UDP),(DST-PORT,3478/19302)),REJECT-DROP")}) {
        rules.append(QVariant::fromValue(Rule::parse(line)));
    }
    page().putAll(rules);
    const QStringList expected{"AND,((NETWORK,UDP),(DST-PORT,443)),REJECT-DROP",
        "AND,((NETWORK,UDP),(DST-PORT,3478/19302)),REJECT-DROP", "DOMAIN,a.com,DIRECT"};
    EXPECT_EQ(shown(), expected);
    drain();
    EXPECT_EQ(storedLines(), expected);
}

// Three rules are selected, a.com, b.com and the GEOSITE one, and the search then hides the last.
// The delete takes a.com and b.com only; the hidden rule stays stored and stays selected.
TEST_F(AddedRulesStateTest, DeleteTakesOnlyTheVisibleSelectedRules)
{
    seed({"DOMAIN,a.com,DIRECT", "DOMAIN,b.com,DIRECT", "GEOSITE,c,DIRECT", "DOMAIN,d.com,DIRECT"});
    // Taken before the search: index 2 is the GEOSITE rule now, and d.com once "domain" is
    // searched.
    const QString hidden = keyAt(2);
    page().toggleSelected(keyAt(0));
    page().toggleSelected(keyAt(1));
    page().toggleSelected(hidden);
    EXPECT_EQ(page().selectionCount(), 3);
    page().search(QStringLiteral("domain"));
    ASSERT_EQ(page().count(), 3);
    page().deleteSelected();
    EXPECT_EQ(shown(), QStringList{"DOMAIN,d.com,DIRECT"});
    EXPECT_EQ(page().selectionSet(), QSet<QString>{hidden});
    drain();
    EXPECT_EQ(storedLines(), (QStringList{"GEOSITE,c,DIRECT", "DOMAIN,d.com,DIRECT"}));
}

TEST_F(AddedRulesStateTest, SelectAllTogglesTheVisibleRulesAndBackClearsFirst)
{
    seed({"DOMAIN,a.com,DIRECT", "DOMAIN,b.com,DIRECT", "GEOSITE,c,DIRECT"});
    page().toggleSelected(keyAt(2));
    page().search(QStringLiteral("domain"));
    // The first call replaces the selection with the two visible rules, a second one clears it,
    // and a third selects them again for back() to clear.
    page().selectAll();
    EXPECT_EQ(page().selectionSet(), (QSet<QString>{keyAt(0), keyAt(1)})) << "the hidden one is dropped";
    KeyedListModelBase *model = page().model();
    EXPECT_TRUE(model->data(model->index(1, 0), KeyedListModelBase::recordRole).value<RuleRow>().selected);
    page().selectAll();
    EXPECT_TRUE(page().selectionSet().isEmpty());
    page().selectAll();
    // False means that back() was used up by clearing the selection; true means that the page may
    // be left. The search for "domain" still stands then and does not hold it back.
    EXPECT_FALSE(page().back());
    EXPECT_FALSE(page().selecting());
    EXPECT_TRUE(page().back());
}

TEST_F(AddedRulesStateTest, ReorderMovesAndStoresButNotWhileSearching)
{
    seed({"DOMAIN,a.com,DIRECT", "DOMAIN,b.com,DIRECT", "DOMAIN,c.com,DIRECT"});
    page().search(QStringLiteral("a.com"));
    EXPECT_FALSE(page().reorder(0, 2));
    page().search(QString());
    // The second number is the index the rule ends up at: a.com taken from 0 to 2 gives b, c, a.
    EXPECT_TRUE(page().reorder(0, 2));
    const QStringList expected{"DOMAIN,b.com,DIRECT", "DOMAIN,c.com,DIRECT", "DOMAIN,a.com,DIRECT"};
    EXPECT_EQ(shown(), expected);
    drain();
    EXPECT_EQ(storedLines(), expected);
}

TEST_F(AddedRulesStateTest, AMoveWithNoRoomForAKeyIsUndoneAndLogged)
{
    // Two neighbours with the same key leave nothing between them.
    for (const auto &[id, host] : {std::pair{1, "a"}, std::pair{2, "b"}, std::pair{3, "c"}}) {
        Rule rule = Rule::parse(QStringLiteral("DOMAIN,%1,DIRECT").arg(QLatin1String(host)), id);
        // Rules a and b share the key "a0" and c has "a1". They are written through the DAO so
        // that the keys are exactly these.
        rule.order = id == 3 ? QStringLiteral("a1") : QStringLiteral("a0");
        (void)runTask(db->rulesDao().putRule(*db, rule));
    }
    drain();
    const QStringList before = shown();
    ASSERT_EQ(before.size(), 3);
    // Moving c to index 1 would need a key between "a0" and "a0", and no such key exists. The move
    // returns false and the list stands as it was.
    EXPECT_FALSE(page().reorder(2, 1));
    EXPECT_EQ(shown(), before);
    EXPECT_TRUE(log.contains(QStringLiteral("Rule move refused")));
    drain();
    EXPECT_EQ(storedLines().size(), 3);
}

TEST_F(AddedRulesStateTest, AFailedWriteTakesTheRuleBackAndSaysSo)
{
    seed({"DOMAIN,a.com,DIRECT"});
    // Made after seeding, so that only later inserts fail. A temporary trigger belongs to the
    // connection that created it and is not written to the file.
    exec(QStringLiteral("CREATE TEMP TRIGGER refuse_rules BEFORE INSERT ON rules BEGIN "
                        "SELECT RAISE(ABORT, 'refused'); END"));
    RuleFormState form;
    form.setContent(QStringLiteral("new.com"));
    page().put(form.submit());
    // The rule is in the list before its write has run. drain() lets the write fail, which takes
    // the rule out again and raises exactly one notice.
    EXPECT_EQ(page().count(), 2) << "shown at once";
    drain();
    EXPECT_EQ(shown(), QStringList{"DOMAIN,a.com,DIRECT"});
    EXPECT_EQ(notices->noticeTexts(), QStringList{currentAppLocalizations().databaseWriteFailedTip()});
    EXPECT_EQ(storedLines(), QStringList{"DOMAIN,a.com,DIRECT"});
}

TEST_F(AddedRulesStateTest, RowsCarryTheLookAndTheInfoText)
{
    seed({"DOMAIN,a.com,REJECT-DROP", "MATCH,match", "DOMAIN,b.com,Proxies", "SUB-RULE,(NETWORK,tcp),sub"});
    KeyedListModelBase *model = page().model();
    ASSERT_EQ(model->rowCount(), 4);
    const auto row
        = [&](int i) { return model->data(model->index(i, 0), KeyedListModelBase::recordRole).value<RuleRow>(); };
    EXPECT_EQ(row(0).tone, int(RuleTone::warning));
    EXPECT_EQ(row(0).typeName, QStringLiteral("DOMAIN"));
    EXPECT_EQ(row(0).payload, QStringLiteral("a.com"));
    // A MATCH rule has no content, so its payload is empty and "match" is its target, recognised
    // in lower case too.
    EXPECT_TRUE(row(1).matchTarget);
    EXPECT_FALSE(row(1).invalid);
    EXPECT_EQ(row(1).payload, QString());
    EXPECT_TRUE(row(2).invalid);
    // An unknown target gets a text that names it as a policy, or as a SUB_RULE when the rule is a
    // SUB-RULE, as in row 3.
    EXPECT_EQ(page().invalidInfo(row(2).ruleKey), QStringLiteral("Proxies is an invalid policy"));
    EXPECT_EQ(row(3).target, QStringLiteral("sub"));
    EXPECT_EQ(page().invalidInfo(row(3).ruleKey), QStringLiteral("sub is an invalid SUB_RULE"));
}

TEST_F(AddedRulesStateTest, AProfileConfigurationStartsWithTheAddedRulesInPageOrder)
{
    seed({"DOMAIN,b.com,DIRECT"});
    RuleFormState form;
    form.setContent(QStringLiteral("a.com"));
    form.setTarget(QStringLiteral("MATCH"));
    page().put(form.submit());
    page().putAll({QVariant::fromValue(Rule::parse(QStringLiteral("GEOSITE,cn,DIRECT")))});
    // The list runs cn, a, b at this point, since each put went to the front. Moving index 2 to 1
    // gives cn, b, a.
    ASSERT_TRUE(page().reorder(2, 1));
    const QStringList pageOrder{"GEOSITE,cn,DIRECT", "DOMAIN,b.com,DIRECT", "DOMAIN,a.com,MATCH"};
    ASSERT_EQ(shown(), pageOrder);
    drain();

    // What the profile's build reads from the file, and the build itself.
    constexpr std::int64_t profileId = 7;
    // This local hides the fixture's member of the same name for the rest of the test; page()
    // still uses the member.
    MakeRealProfileState state;
    state.profilesPath = home.filePath(QStringLiteral("profiles"));
    state.profileId = profileId;
    state.rawConfig = readYaml(QByteArrayLiteral("proxies:\n"
                                                 "  - {name: p1, type: socks5, server: 127.0.0.1, port: 1080}\n"
                                                 "proxy-groups:\n"
                                                 "  - {name: Proxy, type: select, proxies: [p1]}\n"
                                                 "rules:\n"
                                                 "  - DOMAIN,example.com,DIRECT\n"
                                                 "  - MATCH,Proxy\n"));
    state.addedRules = runTask(db->rulesDao().queryAddedRules(profileId).get());
    const Json config = readYaml(makeRealProfile(state).yaml);
    // The added rules come before the profile's own. The target MATCH of a.com is written as
    // Proxy, the policy named by the profile's own MATCH rule.
    EXPECT_EQ(config.at("rules"),
        Json::parse(R"(["GEOSITE,cn,DIRECT","DOMAIN,b.com,DIRECT","DOMAIN,a.com,Proxy","DOMAIN,example.com,DIRECT",)"
                    R"("MATCH,Proxy"])"));
}

} // namespace
