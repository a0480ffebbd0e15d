#include "common/settings/memory_secret_store.h"
#include "database/conversions.h"
#include "support/log_capture.h"
#include "support/run_task.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace tovrin::test {
namespace {

/// One result row with the given columns, for the row readers.
ResultSet rowOf(const QList<std::pair<QString, SqlValue>> &columns)
{
    QStringList names;
    for (const auto &c : columns) {
        names.append(c.first);
    }
    ResultSet rs(names);
    for (const auto &c : columns) {
        switch (c.second.index()) {
        case 0:
            rs.appendNull();
            break;
        case 1:
            rs.appendInteger(std::get<std::int64_t>(c.second));
            break;
        case 2:
            rs.appendReal(std::get<double>(c.second));
            break;
        default:
            rs.appendText(std::get<QString>(c.second));
        }
    }
    return rs;
}

QStringList discardedLines(LogCapture &log)
{
    QStringList out;
    for (const QString &line : log.lines()) {
        if (line.contains(QStringLiteral("Discarded damaged"))) {
            out.append(line);
        }
    }
    return out;
}

TEST(ColumnConverters, TolerantCollectionsRestoreDefaultsAndLogOnce)
{
    const struct {
        const char *name;
        std::function<QString()> read;
        QString expected;
        const char *label;
    } cases[] = {
        {"map not JSON", [] { return StringMapConverter::text(StringMapConverter::read(QStringLiteral("x"))); }, "{}",
            "string map"},
        {"map of numbers",
            [] { return StringMapConverter::text(StringMapConverter::read(QStringLiteral("{\"a\":1}"))); }, "{}",
            "string map"},
        {"list of numbers", [] { return StringListConverter::text(StringListConverter::read(QStringLiteral("[1]"))); },
            "[]", "string list"},
        {"set of an object", [] { return StringSetConverter::text(StringSetConverter::read(QStringLiteral("{}"))); },
            "[]", "string set"},
    };
    for (const auto &c : cases) {
        LogCapture log;
        EXPECT_EQ(c.read(), c.expected) << c.name;
        const QStringList lines = discardedLines(log);
        ASSERT_EQ(lines.size(), 1) << c.name;
        EXPECT_TRUE(lines.first().contains(
            QStringLiteral("Discarded damaged %1 and restored defaults: ").arg(QLatin1String(c.label))))
            << lines.first().toStdString();
    }
}

TEST(ColumnConverters, WellFormedValuesReadAndWriteTheirExactStoredForm)
{
    LogCapture log;
    EXPECT_EQ(StringSetConverter::read(QStringLiteral("[\"b\",\"a\",\"b\"]")), QStringList({"b", "a"}));
    EXPECT_EQ(std::get<QString>(StringSetConverter::write({"b", "a"})), "[\"b\",\"a\"]");
    const StringMapConverter::Value map{{"g", "p"}, {"a", "b"}};
    EXPECT_EQ(std::get<QString>(StringMapConverter::write(map)), "{\"g\":\"p\",\"a\":\"b\"}");
    EXPECT_EQ(StringMapConverter::read(QStringLiteral("{\"g\":\"p\",\"a\":\"b\"}")), map);
    EXPECT_EQ(StringListConverter::read(QStringLiteral("[]")), QStringList());
    EXPECT_TRUE(discardedLines(log).isEmpty());
}

TEST(ColumnConverters, NullableColumnsReadNullAsNoneButDamageAsEmpty)
{
    LogCapture log;
    auto proxies = [](SqlValue v) {
        const ResultSet rs = rowOf({{"id", std::int64_t(1)}, {"profile_id", std::int64_t(2)}, {"name", QString("g")},
            {"type", QString("select")}, {"proxies", v}, {"use", SqlValue{}}, {"definition", QString("{}")},
            {"order", SqlValue{}}});
        return RawProxyGroup::map(Row(rs, 0)).proxies;
    };
    EXPECT_EQ(proxies(SqlValue{}), std::nullopt);
    EXPECT_EQ(proxies(QStringLiteral("[]")), QStringList());
    EXPECT_EQ(proxies(QStringLiteral("[1]")), QStringList());
    EXPECT_EQ(discardedLines(log).size(), 1);
}

TEST(ColumnConverters, RecordsRestoreOrSalvage)
{
    LogCapture log;
    EXPECT_TRUE(isNull(ProfileOverridesConverter::write(ProfileOverrides{})));
    EXPECT_TRUE(isNull(ProfileOverridesConverter::write(std::nullopt)));
    EXPECT_EQ(ProfileOverridesConverter::read(SqlValue{}), std::nullopt);
    EXPECT_TRUE(discardedLines(log).isEmpty());
    EXPECT_EQ(ProfileOverridesConverter::read(QStringLiteral("not json")), std::nullopt);
    EXPECT_EQ(SubscriptionInfoConverter::read(QStringLiteral("[1]")), std::nullopt);
    const QStringList lines = discardedLines(log);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains("Discarded damaged profile overrides and restored defaults"));
    EXPECT_TRUE(lines[1].contains("Discarded damaged subscription info and restored defaults"));

    SubscriptionInfo info{1, 2, 3, 4};
    EXPECT_EQ(SubscriptionInfoConverter::read(SubscriptionInfoConverter::write(info)), info);
}

TEST(ColumnConverters, StrictColumnsFailTheRow)
{
    const struct {
        const char *name;
        std::function<void()> read;
    } cases[] = {
        {"icons as an object", [] { (void)IconSetIconsConverter::read(QStringLiteral("{}")); }},
        {"icons of numbers", [] { (void)IconSetIconsConverter::read(QStringLiteral("[1]")); }},
        {"definition as an array", [] { (void)JsonMapConverter::read(QStringLiteral("[]")); }},
        {"definition not JSON", [] { (void)JsonMapConverter::read(QStringLiteral("{")); }},
        {"hyphenated rule action", [] { (void)EnumCodec<RuleAction>::read(QStringLiteral("DOMAIN-SUFFIX")); }},
        {"lower-case name", [] { (void)EnumCodec<RuleAction>::read(QStringLiteral("domain")); }},
    };
    for (const auto &c : cases) {
        EXPECT_ANY_THROW(c.read()) << c.name;
    }
    EXPECT_EQ(EnumCodec<RuleAction>::read(QStringLiteral("DOMAIN_SUFFIX")), RuleAction::DOMAIN_SUFFIX);
    EXPECT_EQ(EnumCodec<RuleProviderBehavior>::read(QStringLiteral("ipcidr")), RuleProviderBehavior::ipcidr);
}

TEST(RowRecords, ReadColumnsUnderATablePrefix)
{
    const ResultSet rs = rowOf({{"r.id", std::int64_t(4)}, {"r.profile_id", SqlValue{}},
        {"r.rule_action", QString("MATCH")}, {"r.content", SqlValue{}}, {"r.rule_target", QString("DIRECT")},
        {"r.rule_provider", SqlValue{}}, {"r.sub_rule", SqlValue{}}, {"r.no_resolve", std::int64_t(1)},
        {"r.src", std::int64_t(0)}, {"r.order", QString("a0")}, {"id", std::int64_t(99)}});
    const RawRule rule = RawRule::map(Row(rs, 0), QStringLiteral("r"));
    EXPECT_EQ(rule.id, 4);
    EXPECT_EQ(rule.profileId, std::nullopt);
    EXPECT_EQ(rule.ruleAction, RuleAction::MATCH);
    EXPECT_TRUE(rule.noResolve);
    EXPECT_EQ(rule.order, "a0");
    EXPECT_THROW((void)RawRule::map(Row(rs, 0)), RowDecodeError); // bare names: no rule_action
}

TEST(RowRecords, NullsAndCompanionMembers)
{
    RawScript script{7, QStringLiteral("s"), DateTime::fromMillisecondsSinceEpoch(1500), std::nullopt, 2};
    ColumnValues columns = script.toColumns();
    QStringList names;
    for (const auto &c : columns) {
        names.append(c.first);
    }
    EXPECT_EQ(names, QStringList({"id", "label", "last_update_time", "order"}));
    EXPECT_EQ(script.toJson().dump(), R"({"id":7,"label":"s","lastUpdateTime":1500,"url":null,"order":2})");

    ScriptsCompanion companion;
    companion.url = std::optional<QString>();
    columns = companion.toColumns();
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_EQ(columns[0].first, "url");
    EXPECT_TRUE(isNull(columns[0].second));

    names.clear();
    for (const auto &c : ProxyDialersCompanion::insert(1, 2, QStringLiteral("t")).toColumns()) {
        names.append(c.first);
    }
    EXPECT_EQ(names, QStringList({"profile_id", "proxy_id", "target"}));
    EXPECT_EQ(DisabledRulesCompanion::insert(1, 2).toString(),
        "DisabledRulesCompanion(profileId: Value(1), ruleId: Value(2), rowid: Value.absent())");
}

TEST(RowRecords, TheTextFormNeverShowsASecret)
{
    const QString url = QStringLiteral("https://fixture-user:fixture-pw@sub.example/s?token=fixture-token");
    RawProfile profile;
    profile.ageSecretKey = QStringLiteral("AGE-SECRET-KEY-1SECRET");
    profile.url = url;
    profile.label = url;
    RawClashProvider provider;
    provider.url = url;
    RawCustomProxy proxy;
    proxy.definition = Json{{"name", "p"}, {"uuid", "fixture-uuid"}, {"plugin-opts", {{"password", "fixture-pw2"}}}};
    RawProxyGroup group;
    group.definition = QStringLiteral("{\"url\":\"") + url + QStringLiteral("\"}");
    for (const QString &text : {profile.toString(), provider.toString(), proxy.toString(), group.toString()}) {
        EXPECT_FALSE(text.contains(QStringLiteral("AGE-SECRET"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("fixture-"))) << text.toStdString();
    }
}

TEST(Conversions, ProfileDurationsOverridesAndDates)
{
    MemorySecretStore memory;
    AgeKeyStore keys(std::shared_ptr<SecretStore>(&memory, [](SecretStore *) {}));
    Profile profile = Profile::normal(QStringLiteral("p"));
    profile.id = 3;
    profile.autoUpdateDuration = std::chrono::hours(24);
    ProfilesCompanion c = runTask(ProfilesCompanionExt::toCompanion(profile, &keys));
    EXPECT_EQ(c.autoUpdateDurationMillis, 86'400'000);
    EXPECT_TRUE(isNull(ProfileOverridesConverter::write(*c.overrides)));
    profile.autoUpdateDuration = std::chrono::microseconds(1500);
    EXPECT_EQ(runTask(ProfilesCompanionExt::toCompanion(profile, &keys)).autoUpdateDurationMillis, 1);

    RawProfile raw;
    raw.id = 3;
    raw.overrides = std::nullopt;
    const Profile read = runTask(RawProfilExt::toProfile(raw, &keys));
    EXPECT_EQ(read.overrides, ProfileOverrides{});
    EXPECT_EQ(read.ageSecretKey, QString());

    EXPECT_EQ(std::get<std::int64_t>(DateTimeCodec::write(DateTime::fromMillisecondsSinceEpoch(1'999))), 1);
}

RawProxyGroup rawGroup(const QString &definition, const QString &type = QStringLiteral("select"))
{
    RawProxyGroup raw;
    raw.id = 11;
    raw.profileId = 5;
    raw.name = QStringLiteral("G");
    raw.type = type;
    raw.definition = definition;
    return raw;
}

TEST(Conversions, ProxyGroupsReadTheirOptionsTolerantly)
{
    LogCapture log;
    ProxyGroup bare = RawProxyGroupExt::toProxyGroup(rawGroup(QStringLiteral("{}")));
    EXPECT_EQ(bare.name, "G");
    EXPECT_EQ(bare.profileId, 5);
    EXPECT_EQ(bare.type, GroupType::Selector);
    EXPECT_EQ(bare.interval, std::nullopt);

    EXPECT_EQ(RawProxyGroupExt::toProxyGroup(rawGroup(QStringLiteral(R"({"name":"other"})"))).name, "G");

    const ProxyGroup unknown = RawProxyGroupExt::toProxyGroup(rawGroup(QStringLiteral(R"({"mystery":1,"lazy":true})")));
    EXPECT_EQ(unknown.lazy, true);
    EXPECT_FALSE(ProxyGroupsCompanionExt::definitionText(unknown).contains(QStringLiteral("mystery")));
    EXPECT_TRUE(discardedLines(log).isEmpty());

    const ProxyGroup stringInterval
        = RawProxyGroupExt::toProxyGroup(rawGroup(QStringLiteral(R"({"interval":"300","lazy":false})")));
    EXPECT_EQ(stringInterval.interval, std::nullopt);
    EXPECT_EQ(stringInterval.lazy, false);
    QStringList lines = discardedLines(log);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Discarded damaged proxy group options values interval: ")))
        << lines[0].toStdString();

    log.clear();
    EXPECT_EQ(RawProxyGroupExt::toProxyGroup(rawGroup(QStringLiteral("[1]"))).lazy, std::nullopt);
    lines = discardedLines(log);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Discarded damaged proxy group options and restored defaults")));

    const ProxyGroup legacy = RawProxyGroupExt::toProxyGroup(rawGroup(QStringLiteral(R"({"include-all":true})")));
    EXPECT_EQ(legacy.includeAllProxies, true);
    EXPECT_EQ(legacy.includeAllProviders, true);

    EXPECT_ANY_THROW((void)RawProxyGroupExt::toProxyGroup(rawGroup(QStringLiteral("{}"), QStringLiteral("Selector"))));
}

TEST(Conversions, ProxyGroupsWriteTheirOptionsInOrderWithoutColumnKeys)
{
    ProxyGroup group;
    group.profileId = 5;
    group.id = 11;
    group.name = QStringLiteral("G");
    group.type = GroupType::URLTest;
    group.proxies = QStringList{"a"};
    group.memberLayout = QStringList{"x"};
    group.icon = QStringLiteral("i");
    group.lazy = false;
    group.interval = 300;
    group.usePosition = UsePositions{{"p", 1}};
    group.order = QStringLiteral("a5");
    ProxyGroupsCompanion c = ProxyGroupsCompanionExt::toCompanion(group);
    EXPECT_EQ(*c.type, "url-test");
    EXPECT_EQ(*c.definition, R"({"use-position":{"p":1},"interval":300,"lazy":false,"icon":"i","memberLayout":["x"]})");
    EXPECT_EQ(*c.order, "a5");
    EXPECT_EQ(c.use, std::optional<std::optional<QStringList>>(std::optional<QStringList>()));
    EXPECT_EQ(*ProxyGroupsCompanionExt::toCompanion(group, QStringLiteral("b1")).order, "b1");
    EXPECT_EQ(c.toColumns().size(), 8u);

    group.profileId.reset();
    EXPECT_THROW((void)ProxyGroupsCompanionExt::toCompanion(group), ArgumentError);
}

TEST(Conversions, CustomProxiesAndProviders)
{
    RawCustomProxy raw;
    raw.id = 1;
    raw.definition = Json::object({{"name", "x"}});
    raw.emptyOptions = QStringList{"username", "notAField"};
    CustomProxy proxy = RawCustomProxyExt::toCustomProxy(raw);
    EXPECT_EQ(proxy.emptyOptions, QList<ProxyField>({ProxyField::username}));
    proxy.emptyOptions.clear();
    const CustomProxiesCompanion c = CustomProxiesCompanionExt::toCompanion(proxy);
    EXPECT_EQ(c.toColumns().size(), 4u);
    EXPECT_EQ(std::get<QString>(c.toColumns()[3].second), "[]");

    RawClashProvider provider;
    provider.id = 2;
    provider.kind = ProviderKind::proxy;
    provider.label = QStringLiteral("r");
    const ClashProvider read = RawClashProviderExt::toClashProvider(provider);
    EXPECT_EQ(read.behavior, RuleProviderBehavior::classical);
    EXPECT_EQ(read.format, RuleProviderFormat::yaml);
    QStringList stored;
    for (const auto &[name, value] : ClashProvidersCompanionExt::toCompanion(read).toColumns()) {
        if (name == "kind" || name == "behavior" || name == "format") {
            stored.append(std::get<QString>(value));
        }
    }
    EXPECT_EQ(stored, QStringList({"rule", "classical", "yaml"}));
}

class AgeKeys : public ::testing::Test {
protected:
    std::shared_ptr<MemorySecretStore> memory = std::make_shared<MemorySecretStore>();
    AgeKeyStore keys{memory};

    std::optional<QString> write(std::int64_t id, const QString &key) { return runTask(keys.write(id, key)); }
    QString read(std::int64_t id, const std::optional<QString> &column) { return runTask(keys.read(id, column)); }
};

TEST_F(AgeKeys, AnEmptyKeyWritesNullAndNoEntry)
{
    EXPECT_EQ(write(1, QString()), std::nullopt);
    EXPECT_TRUE(memory->entries().isEmpty());
    EXPECT_EQ(read(1, std::nullopt), QString());
}

TEST_F(AgeKeys, AKeyWritesAReferenceAndAnEntryAndReadsBack)
{
    const QString key = QStringLiteral("AGE-SECRET-KEY-1ABC");
    const std::optional<QString> column = write(1, key);
    ASSERT_TRUE(column);
    EXPECT_FALSE(column->startsWith(QStringLiteral("AGE-SECRET-KEY-")));
    EXPECT_TRUE(AgeKeyStore::isReference(*column));
    EXPECT_EQ(memory->entries().value(AgeKeyStore::entryFor(1)), key);
    AgeKeyStore fresh(memory);
    EXPECT_EQ(runTask(fresh.read(1, column)), key);
    // Clearing the key removes the entry.
    EXPECT_EQ(write(1, QString()), std::nullopt);
    EXPECT_TRUE(memory->entries().isEmpty());
}

TEST_F(AgeKeys, AKeyKeptInTheColumnReadsAsThatKey)
{
    EXPECT_EQ(read(1, QStringLiteral("AGE-SECRET-KEY-1OLD")), "AGE-SECRET-KEY-1OLD");
}

TEST_F(AgeKeys, ARefusingStoreNeverCostsTheKey)
{
    const std::optional<QString> column = write(1, QStringLiteral("AGE-SECRET-KEY-1ABC"));
    AgeKeyStore restarted(memory);
    memory->setRefusing(true);
    LogCapture log;
    EXPECT_EQ(runTask(restarted.read(1, column)), QString());
    EXPECT_TRUE(restarted.isUnresolved(1));
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("profile 1")));
    EXPECT_FALSE(lines[0].contains(QStringLiteral("AGE-SECRET")));
    // The profile is written back with the empty key it was read with.
    EXPECT_EQ(runTask(restarted.write(1, QString())), column);
    memory->setRefusing(false);
    EXPECT_EQ(memory->entries().value(AgeKeyStore::entryFor(1)), "AGE-SECRET-KEY-1ABC");
    EXPECT_EQ(runTask(restarted.read(1, column)), "AGE-SECRET-KEY-1ABC");
    EXPECT_FALSE(restarted.isUnresolved(1));
}

TEST_F(AgeKeys, AnUnchangedKeyTouchesNoStore)
{
    (void)write(1, QStringLiteral("AGE-SECRET-KEY-1ABC"));
    memory->setRefusing(true);
    EXPECT_NO_THROW((void)write(1, QStringLiteral("AGE-SECRET-KEY-1ABC")));
    EXPECT_THROW((void)write(1, QStringLiteral("AGE-SECRET-KEY-1NEW")), SecretStoreError);
}

bool realKeychainExpected()
{
    return !qEnvironmentVariableIsEmpty("TOVRIN_TEST_HOME") || !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

TEST(AgeKeysKeychain, RoundTripsThroughThePlatformStore)
{
    if (!realKeychainExpected()) {
        GTEST_SKIP() << "no session bus: run through scripts/test";
    }
    auto store = std::make_shared<QtKeychainSecretStore>(
        QStringLiteral("tovrin-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    AgeKeyStore keys(store);
    const std::optional<QString> column = runTask(keys.write(42, QStringLiteral("AGE-SECRET-KEY-1REAL")));
    AgeKeyStore fresh(store);
    EXPECT_EQ(runTask(fresh.read(42, column)), "AGE-SECRET-KEY-1REAL");
    runTask(fresh.removeEntry(42));
    AgeKeyStore afterRemoval(store);
    EXPECT_EQ(runTask(afterRemoval.read(42, column)), QString());
}

} // namespace
} // namespace tovrin::test
