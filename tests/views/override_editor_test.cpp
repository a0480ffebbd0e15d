/*
 * Tests DNS override editing at three levels: the spec that describes the keys, the rows that edit
 * single values, and the page state that lists the keys for the screen. They share one record in
 * the container, read through patchClashConfigProvider, which holds the set of selected keys and,
 * apart from it, the DNS values. Adding or removing a key changes the set and puts the key's value
 * back to its default; writing through a row's binding changes the value alone. The tests act
 * through the spec, a row or the page and then read the record back, with signal spies counting
 * who was told of the change.
 */
#include "l10n/app_localizations.h"
#include "providers/config.h"
#include "state/provider_container.h"
#include "views/overrides/dns_override.h"
#include "views/overrides/override_editor_state.h"

#include <QObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace tovrin;

namespace {

using DnsKey = DnsOverrideKey;

// Gives each test a fresh container, so the record starts from its defaults with no key selected.
// Rows can be built for keys that are not selected, which lets the row tests skip the adding step.
class OverrideEditorTest : public ::testing::Test {
protected:
    void SetUp() override { l10n = AppLocalizations::load(Locale{QStringLiteral("en"), std::nullopt, std::nullopt}); }

    [[nodiscard]] const DnsOverrideSpec &dns() const { return dnsOverrideSpec(); }
    // Returns a copy of the current record, so a copy taken before an edit doesn't follow it; call
    // this again after each change.
    [[nodiscard]] PatchClashConfig patch() { return container.read(patchClashConfigProvider); }
    // The update gets the state as it stands and returns the next one, keys and values together,
    // so selecting a key and resetting its value land in one change.
    void add(DnsKey key)
    {
        dns().target().update(
            container, [this, key](const DnsOverrideState &state) { return dns().withKey(state, key); });
    }
    // Takes the key out of the set and resets its value in the same update; a value left behind
    // would otherwise stay in the record unseen.
    void remove(DnsKey key)
    {
        dns().target().update(
            container, [this, key](const DnsOverrideState &state) { return dns().withoutKeys(state, {key}); });
    }
    // Builds the row from the key's field without a null check, relying on every key having a
    // field, which the first test below asserts. The label is passed as a function of the
    // localization, so the row can name itself in the current language.
    OverrideRow *row(DnsKey key)
    {
        return dns().fieldOf(key)->build(
            container, dns().target(), [key](const AppLocalizations &in) { return label(key, in); }, &owner);
    }

    AppLocalizations l10n = AppLocalizations::load(Locale{QStringLiteral("en"), std::nullopt, std::nullopt});
    ProviderContainer container;
    // Declared after `container` and therefore destroyed before it, so whatever belongs to it goes
    // while the container still stands.
    QObject owner;
};

TEST_F(OverrideEditorTest, EveryKeyHasItsTitleGroupAndExplanation)
{
    // `description` has no value for a key that adds nothing to the footer, which differs from an
    // empty text.
    struct KeyCase {
        DnsKey key;
        QString title;
        QString group;
        std::optional<QString> description;
    };
    const QString options = QStringLiteral("Options");
    const QString fakeIp = QStringLiteral("Fake-IP");
    const QString nameserver = QStringLiteral("Nameserver");
    const QString filter = QStringLiteral("Fallback filter");
    const KeyCase cases[] = {
        {DnsKey::enable, QStringLiteral("Status"), options, QStringLiteral("With DNS off, the system DNS is used.")},
        {DnsKey::listen, QStringLiteral("Listen"), options, std::nullopt},
        {DnsKey::listenRoutingMark, QStringLiteral("Listen routing mark"), options,
            QStringLiteral("Listen routing mark works only on Linux.")},
        {DnsKey::useHosts, QStringLiteral("Use hosts"), options, std::nullopt},
        {DnsKey::useSystemHosts, QStringLiteral("Use system hosts"), options, std::nullopt},
        {DnsKey::ipv6, QStringLiteral("IPv6"), options, std::nullopt},
        {DnsKey::ipv6Timeout, QStringLiteral("IPv6 timeout (ms)"), options, std::nullopt},
        {DnsKey::respectRules, QStringLiteral("Respect rules"), options,
            QStringLiteral("Respect rules routes DNS connections by the rules and needs a Proxy Server Nameserver.")},
        {DnsKey::preferH3, QStringLiteral("Prefer H3"), options, std::nullopt},
        {DnsKey::cacheAlgorithm, QStringLiteral("Cache algorithm"), options, std::nullopt},
        {DnsKey::cacheMaxSize, QStringLiteral("Cache size"), options, std::nullopt},
        {DnsKey::enhancedMode, QStringLiteral("DNS mode"), options, std::nullopt},
        {DnsKey::fakeIpRange, QStringLiteral("Fake-IP range"), fakeIp, std::nullopt},
        {DnsKey::fakeIpRange6, QStringLiteral("Fake-IP range (IPv6)"), fakeIp, std::nullopt},
        {DnsKey::fakeIpFilter, QStringLiteral("Fake-IP filter"), fakeIp, std::nullopt},
        {DnsKey::fakeIpFilterMode, QStringLiteral("Fake-IP filter mode"), fakeIp,
            QStringLiteral("In Fake-IP filter mode, blacklist excludes matches, whitelist fakes only matches, and "
                           "rule matches as rules.")},
        {DnsKey::fakeIpTtl, QStringLiteral("Fake-IP TTL"), fakeIp, std::nullopt},
        {DnsKey::defaultNameserver, QStringLiteral("Default Nameserver"), nameserver, std::nullopt},
        {DnsKey::nameserverPolicy, QStringLiteral("Nameserver Policy"), nameserver, std::nullopt},
        {DnsKey::nameserver, QStringLiteral("Nameserver"), nameserver, std::nullopt},
        {DnsKey::fallback, QStringLiteral("Fallback"), nameserver, std::nullopt},
        {DnsKey::fallbackLazyQuery, QStringLiteral("Fallback Lazy Query"), nameserver, std::nullopt},
        {DnsKey::proxyServerNameserver, QStringLiteral("Proxy Server Nameserver"), nameserver, std::nullopt},
        {DnsKey::proxyServerNameserverPolicy, QStringLiteral("Proxy Server Nameserver Policy"), nameserver,
            std::nullopt},
        {DnsKey::directNameserver, QStringLiteral("Direct Nameserver"), nameserver, std::nullopt},
        {DnsKey::directNameserverFollowPolicy, QStringLiteral("Direct Nameserver Follow Policy"), nameserver,
            std::nullopt},
        {DnsKey::fallbackFilterGeoip, QStringLiteral("GeoIP"), filter, std::nullopt},
        {DnsKey::fallbackFilterGeoipCode, QStringLiteral("GeoIP Code"), filter, std::nullopt},
        {DnsKey::fallbackFilterGeosite, QStringLiteral("GeoSite"), filter, std::nullopt},
        {DnsKey::fallbackFilterIpcidr, QStringLiteral("IP-CIDR"), filter, std::nullopt},
        {DnsKey::fallbackFilterDomain, QStringLiteral("Domain"), filter, std::nullopt},
    };
    // A key added to the enum without a line in the table stops the test here, before the loop
    // could pass over it.
    ASSERT_EQ(std::size(cases), std::size_t(enumCount<DnsKey>()));
    for (const KeyCase &c : cases) {
        EXPECT_EQ(dns().labelOf(c.key, l10n), c.title) << toWord(c.key).toStdString();
        EXPECT_EQ(dns().sectionOf(c.key, l10n), c.group) << toWord(c.key).toStdString();
        // The description is an optional function of the localization, so it has to be called with
        // `l10n` before its text can be compared.
        const std::optional<L10nText> description = dns().descriptionOf(c.key);
        EXPECT_EQ(description ? std::optional<QString>((*description)(l10n)) : std::nullopt, c.description)
            << toWord(c.key).toStdString();
        // A null field would leave the key with a title but no way to build its row or reset its
        // value.
        EXPECT_NE(dns().fieldOf(c.key), nullptr) << toWord(c.key).toStdString();
    }
}

TEST_F(OverrideEditorTest, SectionsGroupEveryKeyInTheOrderTheirTitleIsFirstMet)
{
    // Passing the whole enum checks the grouping apart from what the page offers, which is a
    // smaller set.
    const QList<OverrideSpec<DnsKey, Dns>::Section> all = dns().sectionsOf(l10n, enumValues<DnsKey>());
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all[0].first, QStringLiteral("Options"));
    EXPECT_EQ(all[0].second,
        (QList<DnsKey>{DnsKey::enable, DnsKey::listen, DnsKey::listenRoutingMark, DnsKey::useHosts,
            DnsKey::useSystemHosts, DnsKey::ipv6, DnsKey::ipv6Timeout, DnsKey::respectRules, DnsKey::preferH3,
            DnsKey::cacheAlgorithm, DnsKey::cacheMaxSize, DnsKey::enhancedMode}));
    EXPECT_EQ(all[1].first, QStringLiteral("Fake-IP"));
    EXPECT_EQ(all[1].second,
        (QList<DnsKey>{DnsKey::fakeIpRange, DnsKey::fakeIpRange6, DnsKey::fakeIpFilter, DnsKey::fakeIpFilterMode,
            DnsKey::fakeIpTtl}));
    EXPECT_EQ(all[2].first, QStringLiteral("Nameserver"));
    // With 12 keys in Options and 5 in Fake-IP, the 9 here and the 5 below make 31, the number of
    // keys in the table above, so no key is dropped or listed twice.
    EXPECT_EQ(all[2].second.size(), 9);
    EXPECT_EQ(all[3].first, QStringLiteral("Fallback filter"));
    EXPECT_EQ(all[3].second.size(), 5);

    // Input order decides: a Nameserver key first puts its group first, and
    // keys keep their order inside a group.
    const auto mixed = dns().sectionsOf(l10n, {DnsKey::nameserver, DnsKey::listen, DnsKey::fallback, DnsKey::ipv6});
    // The keys alternate between two groups, so a grouping that only joined neighbours would give
    // four sections here. Nameserver is met first and collects nameserver and fallback; Options
    // follows with listen and ipv6.
    ASSERT_EQ(mixed.size(), 2);
    EXPECT_EQ(mixed[0],
        (OverrideSpec<DnsKey, Dns>::Section{QStringLiteral("Nameserver"), {DnsKey::nameserver, DnsKey::fallback}}));
    EXPECT_EQ(
        mixed[1], (OverrideSpec<DnsKey, Dns>::Section{QStringLiteral("Options"), {DnsKey::listen, DnsKey::ipv6}}));
    // No keys give no sections, not one with an empty title.
    EXPECT_TRUE(dns().sectionsOf(l10n, {}).isEmpty());
}

TEST_F(OverrideEditorTest, FooterJoinsTheExplanationsOfTheGivenKeys)
{
    // Only four of all the keys have an explanation. They are joined by line breaks in key order,
    // and the keys without one leave no blank lines.
    EXPECT_EQ(dns().footerOf(enumValues<DnsKey>(), l10n),
        QStringList(
            {l10n.statusDesc(), l10n.listenRoutingMarkDesc(), l10n.respectRulesDesc(), l10n.fakeipFilterModeDesc()})
            .join(u'\n'));
    EXPECT_EQ(dns().footerOf({DnsKey::fakeIpFilter, DnsKey::fakeIpFilterMode}, l10n), l10n.fakeipFilterModeDesc());
    // The order of the given keys decides, so respectRules comes first here although enable
    // precedes it in the enum.
    EXPECT_EQ(dns().footerOf({DnsKey::respectRules, DnsKey::enable}, l10n),
        l10n.respectRulesDesc() + u'\n' + l10n.statusDesc());
    // When no key has an explanation the answer is no value rather than an empty text, so a caller
    // can tell that there is no footer.
    EXPECT_EQ(dns().footerOf({DnsKey::listen, DnsKey::nameserver}, l10n), std::nullopt);
    EXPECT_EQ(dns().footerOf({}, l10n), std::nullopt);
}

TEST_F(OverrideEditorTest, WithoutKeysResetsEveryRemovedKeyAndKeepsTheRest)
{
    // Every value differs from its default.
    Dns edited;
    // The checks below find a reset by seeing a value change, so a value equal to its default
    // would hide a field that does nothing. A new member of the record needs a line here with
    // another value than its default.
    edited.enable = true;
    edited.listen = QStringLiteral("0.0.0.0:1053");
    edited.listenRoutingMark = 7;
    edited.useHosts = false;
    edited.useSystemHosts = false;
    edited.ipv6 = true;
    edited.ipv6Timeout = 5;
    edited.respectRules = true;
    edited.preferH3 = true;
    edited.cacheAlgorithm = DnsCacheAlgorithm::arc;
    edited.cacheMaxSize = 1;
    edited.enhancedMode = DnsMode::fakeIp;
    edited.fakeIpRange = QStringLiteral("10.0.0.0/8");
    edited.fakeIpRange6 = QStringLiteral("fc00::/7");
    edited.fakeIpFilter = {QStringLiteral("a")};
    edited.fakeIpFilterMode = FakeIpFilterMode::rule;
    edited.fakeIpTtl = 9;
    edited.defaultNameserver = {QStringLiteral("1.1.1.1")};
    edited.nameserverPolicy = {{QStringLiteral("a"), QStringLiteral("b")}};
    edited.nameserver = {QStringLiteral("9.9.9.9")};
    edited.fallback = {QStringLiteral("8.8.8.8")};
    edited.fallbackLazyQuery = true;
    edited.proxyServerNameserver = {QStringLiteral("p")};
    edited.proxyServerNameserverPolicy = {{QStringLiteral("c"), QStringLiteral("d")}};
    edited.directNameserver = {QStringLiteral("d")};
    edited.directNameserverFollowPolicy = true;
    edited.fallbackFilter.geoip = false;
    edited.fallbackFilter.geoipCode = QStringLiteral("CN");
    edited.fallbackFilter.geosite = {QStringLiteral("gfw")};
    edited.fallbackFilter.ipcidr = {QStringLiteral("240.0.0.0/4")};
    edited.fallbackFilter.domain = {QStringLiteral("+.google.com")};

    const Dns defaults;
    for (DnsKey key : enumValues<DnsKey>()) {
        // Each key alone: its value goes back to the default, and only it.
        DnsOverrideKeys selected{DnsKey::listen, key, DnsKey::nameserver};
        // The two extra keys give the set something to keep. When `key` is one of them the set
        // just holds it once, and removing it must still take it out.
        const DnsOverrideState state{selected, edited};
        const DnsOverrideState next = dns().withoutKeys(state, {key});
        EXPECT_FALSE(next.keys.contains(key)) << toWord(key).toStdString();
        // Fails for a field whose reset leaves its value alone, since each edited value differs
        // from the default.
        EXPECT_NE(next.model, edited) << toWord(key).toStdString();
        // Resetting the key in the default record changes nothing: only that
        // key's value moved.
        EXPECT_EQ(dns().fieldOf(key)->reset(next.model, defaults), next.model) << toWord(key).toStdString();
        for (DnsKey other : enumValues<DnsKey>()) {
            if (other != key) {
                EXPECT_EQ(dns().fieldOf(other)->reset(next.model, edited), next.model)
                    << toWord(key).toStdString() << " moved " << toWord(other).toStdString();
            }
        }
    }

    // All of them at once give the default record.
    DnsOverrideKeys all;
    for (DnsKey key : enumValues<DnsKey>()) {
        all.insert(key);
    }
    // The result equals the default record only if the keys together reach every value set above;
    // one that no field covers would survive and fail the comparison below.
    const DnsOverrideState cleared = dns().withoutKeys({all, edited}, enumValues<DnsKey>());
    EXPECT_TRUE(cleared.keys.isEmpty());
    EXPECT_EQ(cleared.model, defaults);
}

TEST_F(OverrideEditorTest, ShownKeysFollowTheOfferedOrderWhileTheStoredSetKeepsTheOrderOfAdding)
{
    // Chosen out of offered order and from three groups, so the order of adding and the order of
    // showing can't be mistaken for each other.
    const QList<DnsKey> picks{DnsKey::directNameserver, DnsKey::enhancedMode, DnsKey::listen, DnsKey::fakeIpFilterMode};
    for (DnsKey key : picks) {
        add(key);
    }
    // The set keeps insertion order, and the page sorts only what it shows; sorting the stored set
    // would rewrite the user's record.
    EXPECT_EQ(patch().dnsOverrideKeys.values(), picks);
    EXPECT_EQ(dns().shownKeys(patch().dnsOverrideKeys),
        (QList<DnsKey>{DnsKey::listen, DnsKey::enhancedMode, DnsKey::fakeIpFilterMode, DnsKey::directNameserver}));
    const auto sections = dns().sectionsOf(l10n, dns().shownKeys(patch().dnsOverrideKeys));
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections[0].second, (QList<DnsKey>{DnsKey::listen, DnsKey::enhancedMode}));
    // The Fake-IP section holds just fakeIpFilterMode, so its footer is that key's explanation
    // alone. The Nameserver section after it has only directNameserver and so no footer.
    EXPECT_EQ(dns().footerOf(sections[1].second, l10n), l10n.fakeipFilterModeDesc());
    EXPECT_EQ(dns().footerOf(sections[2].second, l10n), std::nullopt);
}

TEST_F(OverrideEditorTest, AKeyEditedRemovedAndAddedAgainShowsItsDefault)
{
    add(DnsKey::nameserver);
    // The row is kept through the removal and the second adding, to show that its binding reads
    // the record each time and not a value from when it was built.
    OverrideRow *nameservers = row(DnsKey::nameserver);
    nameservers->binding()->write(QStringList{QStringLiteral("tls://1.1.1.1")});
    EXPECT_EQ(patch().dns.nameserver, QStringList{QStringLiteral("tls://1.1.1.1")});

    remove(DnsKey::nameserver);
    EXPECT_FALSE(patch().dnsOverrideKeys.contains(DnsKey::nameserver));
    // Removing resets the value as well as the selection, so the edited server can't come back
    // with the key.
    EXPECT_EQ(patch().dns.nameserver, Dns::defaultNameservers());

    // Edited while not selected (as an older document may hold it), then
    // added: the default again.
    PatchClashConfig stale = patch();
    // Sets a value whose key is not in the set, a state that add and remove don't produce
    // themselves, so the record is written directly.
    stale.dns.enhancedMode = DnsMode::fakeIp;
    container.notifier(patchClashConfigProvider).set(stale);
    add(DnsKey::nameserver);
    add(DnsKey::enhancedMode);
    EXPECT_EQ(nameservers->binding()->value().toStringList(), Dns::defaultNameservers());
    // Adding the key overwrote the fakeIp set above with the default, so adding resets too and
    // doesn't rely on an earlier removal.
    EXPECT_EQ(patch().dns.enhancedMode, DnsMode::redirHost);
}

TEST_F(OverrideEditorTest, KeysThePageDoesNotOfferStayThroughEveryAddAndRemove)
{
    // Neither key is among the offered ones, yet both are selected and carry values the user may
    // depend on.
    PatchClashConfig older;
    older.dnsOverrideKeys = {DnsKey::enable, DnsKey::nameserverPolicy};
    older.dns.enable = true;
    older.dns.nameserverPolicy = {{QStringLiteral("+.lan"), QStringLiteral("192.168.1.1")}};
    container.notifier(patchClashConfigProvider).set(older);

    EXPECT_TRUE(dns().shownKeys(patch().dnsOverrideKeys).isEmpty());
    // The keys still to add are the offered ones minus the selected ones. The two older keys take
    // nothing away from them.
    EXPECT_EQ(dns().availableKeys(patch().dnsOverrideKeys), dns().offeredKeys());
    for (DnsKey key : dns().offeredKeys()) {
        add(key);
    }
    EXPECT_TRUE(dns().availableKeys(patch().dnsOverrideKeys).isEmpty());
    EXPECT_EQ(dns().shownKeys(patch().dnsOverrideKeys), dns().offeredKeys());
    // Removing the offered keys one by one must leave the others as they were, in their order and
    // with their values. A removal that rebuilt the set from the offered keys would lose them.
    for (DnsKey key : dns().offeredKeys()) {
        remove(key);
    }
    EXPECT_EQ(patch().dnsOverrideKeys.values(), (QList<DnsKey>{DnsKey::enable, DnsKey::nameserverPolicy}));
    EXPECT_TRUE(patch().dns.enable);
    EXPECT_EQ(patch().dns.nameserverPolicy, older.dns.nameserverPolicy);
    // Pins the stored spelling and order of the keys, which records already written depend on.
    EXPECT_EQ(patch().toJson().at("dns-override-keys"), Json::array({"enable", "nameserver-policy"}));
}

TEST_F(OverrideEditorTest, ValueEditsKeepTheSelectedKeysAndRebuildOneRow)
{
    add(DnsKey::listen);
    add(DnsKey::ipv6);
    add(DnsKey::cacheMaxSize);
    // Taken before the edit, to compare the set and its order afterwards.
    const DnsOverrideKeys keys = patch().dnsOverrideKeys;
    OverrideRow *listen = row(DnsKey::listen);
    OverrideRow *ipv6 = row(DnsKey::ipv6);
    OverrideRow *size = row(DnsKey::cacheMaxSize);
    // The spies start after the keys were added, so the counts cover the value edits alone.
    QSignalSpy listenChanges(listen->binding(), &SettingBinding::valueChanged);
    QSignalSpy ipv6Changes(ipv6->binding(), &SettingBinding::valueChanged);
    QSignalSpy sizeChanges(size->binding(), &SettingBinding::valueChanged);

    ipv6->binding()->write(true);
    EXPECT_TRUE(patch().dns.ipv6);
    EXPECT_EQ(patch().dnsOverrideKeys.values(), keys.values());
    EXPECT_EQ(ipv6Changes.count(), 1);
    // The write changes the record all three rows read from, but a binding signals only when its
    // own value differs. Without that, one switch would rebuild the whole list.
    EXPECT_EQ(listenChanges.count(), 0);
    EXPECT_EQ(sizeChanges.count(), 0);

    // An unchanged value notifies nobody.
    ipv6->binding()->write(true);
    EXPECT_EQ(ipv6Changes.count(), 1);
}

TEST_F(OverrideEditorTest, TextAndNumberRowsWriteOnlyWhatPassesTheirCheck)
{
    OverrideRow *listen = row(DnsKey::listen);
    EXPECT_EQ(listen->kind(), OverrideRow::Text);
    EXPECT_EQ(listen->maxLength(), 255);
    EXPECT_TRUE(listen->allowEmpty());
    EXPECT_EQ(listen->check(QStringLiteral("127.0.0.1")), l10n.invalidListenContent());
    // A write that fails the check is dropped without an error, and the record keeps its value,
    // here the empty default.
    listen->binding()->write(QStringLiteral("127.0.0.1"));
    EXPECT_EQ(patch().dns.listen, QString());
    // The surrounding spaces are taken off before the text is stored.
    listen->binding()->write(QStringLiteral(" 0.0.0.0:1053 "));
    EXPECT_EQ(patch().dns.listen, QStringLiteral("0.0.0.0:1053"));
    // The empty text is refused by the listen check itself, but this row allows it, so it goes
    // through and clears the address.
    listen->binding()->write(QString());
    EXPECT_EQ(patch().dns.listen, QString());

    OverrideRow *size = row(DnsKey::cacheMaxSize);
    EXPECT_EQ(size->kind(), OverrideRow::Number);
    EXPECT_EQ(size->maxLength(), 10);
    // A number row exchanges text with its field, so the default reads as "4096" and not as an
    // integer.
    EXPECT_EQ(size->binding()->value(), QStringLiteral("4096"));
    struct Entry {
        const char *text;
        std::int64_t stored;
    };
    // The entries run in order on one row. 42 is stored first, the three refused ones leave it
    // there, and "0x10" then stores 16. Unlike the listen row, an empty entry is refused here.
    const Entry entries[] = {{" 42 ", 42}, {"12a", 42}, {"-1", 42}, {"", 42}, {"0x10", 16}};
    for (const Entry &entry : entries) {
        size->binding()->write(QString::fromUtf8(entry.text));
        EXPECT_EQ(patch().dns.cacheMaxSize, entry.stored) << entry.text;
    }
    EXPECT_EQ(size->check(QStringLiteral("12a")), l10n.numberTip(l10n.cacheMaxSize()));
    EXPECT_EQ(size->check(QString()), l10n.emptyTip(l10n.cacheMaxSize()));

    OverrideRow *ranges = row(DnsKey::fallbackFilterIpcidr);
    EXPECT_EQ(ranges->kind(), OverrideRow::List);
    EXPECT_EQ(ranges->maxLength(), 64);
    ranges->binding()->write(QStringList{QStringLiteral("10.0.0.0/8"), QStringLiteral("10.0.0.0")});
    EXPECT_TRUE(patch().dns.fallbackFilter.ipcidr.isEmpty());
    ranges->binding()->write(QStringList{QStringLiteral("10.0.0.0/8")});
    EXPECT_EQ(patch().dns.fallbackFilter.ipcidr, QStringList{QStringLiteral("10.0.0.0/8")});
}

TEST_F(OverrideEditorTest, ModeRowOffersThreeModesAndFilterModeItsNames)
{
    OverrideRow *mode = row(DnsKey::enhancedMode);
    EXPECT_EQ(mode->kind(), OverrideRow::Options);
    EXPECT_EQ(mode->optionNames(),
        (QStringList{QStringLiteral("normal"), QStringLiteral("fake-ip"), QStringLiteral("redir-host")}));
    // The binding takes the number of the enumerator, not the position in the list of names. hosts
    // is a valid mode but isn't offered, so the write is dropped and the default redirHost stays.
    mode->binding()->write(int(DnsMode::hosts));
    EXPECT_EQ(patch().dns.enhancedMode, DnsMode::redirHost);
    mode->binding()->write(int(DnsMode::fakeIp));
    EXPECT_EQ(patch().dns.enhancedMode, DnsMode::fakeIp);

    EXPECT_EQ(row(DnsKey::fakeIpFilterMode)->optionNames(),
        (QStringList{QStringLiteral("blacklist"), QStringLiteral("whitelist"), QStringLiteral("rule")}));
    EXPECT_EQ(row(DnsKey::cacheAlgorithm)->optionNames(), (QStringList{QStringLiteral("lru"), QStringLiteral("arc")}));
}

TEST_F(OverrideEditorTest, PolicyMapWithTheSameEntriesWritesNothing)
{
    PatchClashConfig seeded;
    seeded.dns.nameserverPolicy
        = {{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("2")}};
    // The record is set before the row and the spy exist, so seeding doesn't count as a change.
    container.notifier(patchClashConfigProvider).set(seeded);
    OverrideRow *policy = row(DnsKey::nameserverPolicy);
    EXPECT_EQ(policy->kind(), OverrideRow::Policy);
    EXPECT_EQ(policy->maxLength(), 512);
    EXPECT_EQ(policy->valueMaxLength(), 2048);
    QSignalSpy changes(policy->binding(), &SettingBinding::valueChanged);

    // The same two entries in the other order count as equal, so the write stops before the record
    // and no signal is sent.
    const PolicyMap reordered{{QStringLiteral("b"), QStringLiteral("2")}, {QStringLiteral("a"), QStringLiteral("1")}};
    policy->binding()->write(SettingVariant<PolicyMap>::to(reordered));
    EXPECT_EQ(patch().dns.nameserverPolicy, seeded.dns.nameserverPolicy);
    EXPECT_EQ(changes.count(), 0);

    // Only the value of "b" differs, from "2" to "3", which is enough to store the map and signal
    // once.
    const PolicyMap edited{{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("3")}};
    policy->binding()->write(SettingVariant<PolicyMap>::to(edited));
    EXPECT_EQ(patch().dns.nameserverPolicy, edited);
    EXPECT_EQ(changes.count(), 1);
    // The same key with another value is a different entry, so comparing the keys alone would not
    // do.
    EXPECT_FALSE(
        samePolicyEntries({{QStringLiteral("a"), QStringLiteral("1")}}, {{QStringLiteral("a"), QStringLiteral("2")}}));
}

} // namespace

namespace {

// Adds the page state over the base fixture's container, so changes made through the page and
// through the record meet in one place. The base is built first and destroyed last, so the
// container outlives the page.
class OverrideEditorStateTest : public OverrideEditorTest {
protected:
    OverrideEditorState page{container,
        std::make_shared<OverrideSetEditorBackend<DnsKey, Dns>>(
            dnsOverrideSpec(), [](const AppLocalizations &) { return QStringLiteral("DNS"); })};
};

// Reduces each section to its title and number of entries, such as "Options (1)", so one
// comparison covers order, grouping and counts.
QStringList overrideGroupTitles(const QVariantList &sections)
{
    QStringList titles;
    for (const QVariant &section : sections) {
        const QVariantMap map = section.toMap();
        titles.append(QStringLiteral("%1 (%2)")
                          .arg(map.value(QStringLiteral("title")).toString())
                          .arg(map.value(QStringLiteral("entries")).toList().size()));
    }
    return titles;
}

TEST_F(OverrideEditorStateTest, PageWatchesTwoFlagsAndTheListOnlyTheShownKeys)
{
    EXPECT_TRUE(page.isEmpty());
    EXPECT_TRUE(page.canAdd());
    EXPECT_TRUE(page.sections().isEmpty());
    EXPECT_EQ(page.description(), l10n.dnsOverrideDesc());
    // Watched separately because the page depends on the two flags alone, while the list depends
    // on the sections; the counts below show which of them a change would rebuild.
    QSignalSpy flags(&page, &OverrideEditorState::flagsChanged);
    QSignalSpy sections(&page, &OverrideEditorState::sectionsChanged);

    // The page takes keys as their index in the enum, hence the conversion at every call.
    page.add(enumIndex(DnsKey::listen));
    EXPECT_FALSE(page.isEmpty());
    EXPECT_EQ(overrideGroupTitles(page.sections()), QStringList{QStringLiteral("Options (1)")});
    EXPECT_EQ(flags.count(), 1);
    EXPECT_EQ(sections.count(), 1);

    // A value edit rebuilds one row, and neither the list nor the page.
    OverrideRow *listen = page.row(enumIndex(DnsKey::listen), &owner);
    OverrideRow *mode = nullptr;
    // A second key changes the sections but neither flag: the page is already not empty and can
    // still add. So the sections count goes to 2 while the flags count stays at 1.
    page.add(enumIndex(DnsKey::enhancedMode));
    mode = page.row(enumIndex(DnsKey::enhancedMode), &owner);
    EXPECT_EQ(sections.count(), 2);
    QSignalSpy listenRebuilds(listen->binding(), &SettingBinding::valueChanged);
    QSignalSpy modeRebuilds(mode->binding(), &SettingBinding::valueChanged);
    listen->binding()->write(QStringLiteral(":53"));
    EXPECT_EQ(listenRebuilds.count(), 1);
    EXPECT_EQ(modeRebuilds.count(), 0);
    EXPECT_EQ(sections.count(), 2);
    EXPECT_EQ(flags.count(), 1);

    // A key the page does not offer changes nothing it shows.
    PatchClashConfig withEnable = patch();
    // Put into the record directly, because the page offers no way to select this key.
    withEnable.dnsOverrideKeys.insert(DnsKey::enable);
    container.notifier(patchClashConfigProvider).set(withEnable);
    EXPECT_EQ(sections.count(), 2);
    EXPECT_EQ(flags.count(), 1);

    // Two of these keys are selected already; adding them again must not list them twice, as the
    // counts below show.
    for (DnsKey key : dnsOverrideSpec().offeredKeys()) {
        page.add(enumIndex(key));
    }
    EXPECT_FALSE(page.canAdd());
    // 3 + 2 + 5 entries are the ten offered keys; enable is selected too but isn't counted.
    EXPECT_EQ(overrideGroupTitles(page.sections()),
        (QStringList{QStringLiteral("Options (3)"), QStringLiteral("Fake-IP (2)"), QStringLiteral("Nameserver (5)")}));
    EXPECT_EQ(page.sections().at(1).toMap().value(QStringLiteral("footer")), l10n.fakeipFilterModeDesc());
    // A section without explanations carries an empty text for its footer, not a missing value.
    EXPECT_EQ(page.sections().at(0).toMap().value(QStringLiteral("footer")), QString());
    EXPECT_TRUE(page.addSheetSections().isEmpty());

    for (DnsKey key : dnsOverrideSpec().offeredKeys()) {
        page.remove(enumIndex(key));
    }
    // The page counts as empty by what it shows, so it is empty again although enable is still in
    // the stored set.
    EXPECT_TRUE(page.isEmpty());
    EXPECT_TRUE(page.canAdd());
    EXPECT_EQ(patch().dnsOverrideKeys.values(), QList<DnsKey>{DnsKey::enable});
}

TEST_F(OverrideEditorStateTest, AddSheetOffersTheKeysNotSelectedUnderTheirGroups)
{
    page.add(enumIndex(DnsKey::listen));
    page.add(enumIndex(DnsKey::nameserver));
    const QVariantList sheet = page.addSheetSections();
    // All three groups remain, since each still has a key to offer; a group with none left would
    // drop out, as when every key was added above.
    ASSERT_EQ(sheet.size(), 3);
    const QVariantList options = sheet.at(0).toMap().value(QStringLiteral("items")).toList();
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options.at(0).toMap().value(QStringLiteral("label")), QStringLiteral("IPv6"));
    EXPECT_EQ(options.at(1).toMap().value(QStringLiteral("label")), QStringLiteral("DNS mode"));
    const QVariantList fakeIp = sheet.at(1).toMap().value(QStringLiteral("items")).toList();
    // A key without an explanation has no subtitle value at all, unlike the empty footer text of a
    // section.
    EXPECT_EQ(fakeIp.at(0).toMap().value(QStringLiteral("subtitle")), QVariant());
    EXPECT_EQ(fakeIp.at(1).toMap().value(QStringLiteral("subtitle")), l10n.fakeipFilterModeDesc());
    // Nameserver offers five keys and one is selected, which leaves four.
    EXPECT_EQ(sheet.at(2).toMap().value(QStringLiteral("items")).toList().size(), 4);
    // -1 and the key count are the indexes just outside the enum on either side. They give a null
    // row instead of being turned into a key that doesn't exist.
    EXPECT_EQ(page.row(-1, &owner), nullptr);
    EXPECT_EQ(page.row(enumCount<DnsKey>(), &owner), nullptr);
}

} // namespace
