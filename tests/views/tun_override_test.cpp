// The TUN override set (each key's label, explanation and field with its
// bounds), the TUN section's entries and footer, and the network page's
// number rows and TUN writes, over a container without a window.

#include "l10n/app_localizations.h"
#include "providers/config.h"
#include "state/provider_container.h"
#include "support/printers.h"
#include "views/network/network_rows.h"
#include "views/overrides/override_checks.h"
#include "views/overrides/override_editor_state.h"
#include "views/overrides/tun_override.h"

#include <QObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

using namespace tovrin;

namespace {

using TunKey = TunOverrideKey;

// Drives the override spec straight over a container, with no section or page in between. The
// state lives in patchClashConfigProvider; rows are built on demand and thrown at the same
// provider, so a test may write through one row and read through another, or through patch(). The
// fixtures for the section and the network page derive from this one and share its container,
// owner and texts.
class TunOverrideTest : public ::testing::Test {
protected:
    void SetUp() override { l10n = AppLocalizations::load(Locale{QStringLiteral("en"), std::nullopt, std::nullopt}); }

    [[nodiscard]] const TunOverrideSpec &tun() const { return appTunOverrideSpec(); }
    // Returns a copy read at the call, so a test has to call it again after each write it wants to
    // see.
    [[nodiscard]] PatchClashConfig patch() { return container.read(patchClashConfigProvider); }
    void add(TunKey key)
    {
        // Selecting a key goes through the spec's target, which carries the change into the patch:
        // the key joins tunOverrideKeys while the values in tunOverride stay as they were.
        tun().target().update(
            container, [this, key](const TunOverrideState &state) { return tun().withKey(state, key); });
    }
    void remove(TunKey key)
    {
        tun().target().update(
            container, [this, key](const TunOverrideState &state) { return tun().withoutKeys(state, {key}); });
    }
    OverrideRow *row(TunKey key)
    {
        // Each call builds another row for the key. That is harmless for the tests, because the
        // value is held by the container and not by the row.
        return tun().fieldOf(key)->build(
            container, tun().target(), [key](const AppLocalizations &in) { return label(key, in); }, &owner);
    }
    [[nodiscard]] QString check(TunKey key, const QString &entry)
    {
        const std::optional<QString> message = row(key)->check(entry);
        // No message means that the entry passed; turning that into "ok" lets the tables hold a
        // plain string for both outcomes.
        return message.value_or(QStringLiteral("ok"));
    }

    AppLocalizations l10n = AppLocalizations::load(Locale{QStringLiteral("en"), std::nullopt, std::nullopt});
    ProviderContainer container;
    QObject owner;
};

TEST_F(TunOverrideTest, EveryKeyHasItsLabelExplanationAndKindOfRow)
{
    struct TunKeyCase {
        TunKey key;
        bool offered;
        QString label;
        std::optional<QString> description;
        OverrideRow::Kind kind;
        // Compared for number and list rows; the 0 given to toggles and options is a filler.
        int maxLength;
    };
    const TunKeyCase cases[] = {
        {TunKey::mtu, true, QStringLiteral("MTU"), std::nullopt, OverrideRow::Number, 10},
        {TunKey::congestionController, true, QStringLiteral("TCP congestion control"),
            QStringLiteral("TCP congestion control works only with the mips stack."), OverrideRow::Options, 0},
        {TunKey::strictRoute, false, QStringLiteral("Strict route"), l10n.strictRouteDesc(), OverrideRow::Toggle, 0},
        {TunKey::routeAddress, true, QStringLiteral("Route addresses"), std::nullopt, OverrideRow::List, 64},
        {TunKey::routeExcludeAddress, true, QStringLiteral("Route exclude addresses"), std::nullopt, OverrideRow::List,
            64},
        {TunKey::dnsHijack, true, QStringLiteral("DNS hijacking"),
            QStringLiteral("Without this entry, TUN hijacks every DNS query to port 53 (any:53)."), OverrideRow::List,
            255},
        {TunKey::udpTimeout, true, QStringLiteral("UDP timeout"),
            QStringLiteral("The UDP timeout is in seconds and works only with the gvisor, system and mixed stacks."),
            OverrideRow::Number, 10},
        {TunKey::disableIcmpForwarding, true, QStringLiteral("Disable ICMP forwarding"),
            l10n.disableIcmpForwardingDesc(), OverrideRow::Toggle, 0},
        {TunKey::gso, false, QStringLiteral("GSO"), std::nullopt, OverrideRow::Toggle, 0},
        {TunKey::includeInterface, false, QStringLiteral("Included interfaces"), l10n.includeInterfaceDesc(),
            OverrideRow::List, 64},
        {TunKey::excludeInterface, false, QStringLiteral("Excluded interfaces"), l10n.excludeInterfaceDesc(),
            OverrideRow::List, 64},
        {TunKey::includeUid, false, QStringLiteral("Included user IDs"), l10n.includeUidDesc(), OverrideRow::List, 10},
        {TunKey::excludeUid, false, QStringLiteral("Excluded user IDs"), l10n.excludeUidDesc(), OverrideRow::List, 10},
        {TunKey::excludeSrcPort, false, QStringLiteral("Excluded source ports"), l10n.excludeSrcPortDesc(),
            OverrideRow::List, 5},
        {TunKey::excludeDstPort, false, QStringLiteral("Excluded destination ports"), l10n.excludeDstPortDesc(),
            OverrideRow::List, 5},
    };
    // A key added to the enum without a line in the table fails here, before the loop could pass
    // over it unnoticed.
    ASSERT_EQ(std::size(cases), std::size_t(enumCount<TunKey>()));
    for (const TunKeyCase &c : cases) {
        const std::string name = toWord(c.key).toStdString();
        EXPECT_EQ(isRead(c.key), c.offered) << name;
        EXPECT_EQ(tun().labelOf(c.key, l10n), c.label) << name;
        EXPECT_EQ(tun().sectionOf(c.key, l10n), QStringLiteral("Options")) << name;
        const std::optional<L10nText> description = tun().descriptionOf(c.key);
        // The spec gives a function of the texts rather than a text, so it is called with l10n
        // only when there is one; a key without an explanation must yield nullopt, not an empty
        // string.
        EXPECT_EQ(description ? std::optional<QString>((*description)(l10n)) : std::nullopt, c.description) << name;
        OverrideRow *made = row(c.key);
        ASSERT_NE(made, nullptr) << name;
        EXPECT_EQ(made->kind(), c.kind) << name;
        EXPECT_EQ(made->title(), c.label) << name;
        if (c.kind == OverrideRow::Number || c.kind == OverrideRow::List) {
            EXPECT_EQ(made->maxLength(), c.maxLength) << name;
        }
    }
    // Seven of the fifteen keys are offered. The comparison is ordered, and the section shows its
    // rows in this same order, so moving a key here moves its row.
    EXPECT_EQ(tunOverrideKeys(),
        (QList<TunKey>{TunKey::mtu, TunKey::congestionController, TunKey::routeAddress, TunKey::routeExcludeAddress,
            TunKey::dnsHijack, TunKey::udpTimeout, TunKey::disableIcmpForwarding}));
    EXPECT_EQ(tun().offeredKeys(), tunOverrideKeys());
    EXPECT_EQ(row(TunKey::congestionController)->optionNames(),
        (QStringList{QStringLiteral("cubic"), QStringLiteral("reno"), QStringLiteral("bbr"), QStringLiteral("bbr3")}));
}

TEST_F(TunOverrideTest, EntriesArePassedOrRefusedByTheirKeysBounds)
{
    struct EntryCase {
        TunKey key;
        const char *entry;
        QString answer;
    };
    const QString ok = QStringLiteral("ok");
    // The cases sit on the bounds and just past them: for the MTU 1279 and 65536 are refused while
    // 1280 and 65535 pass. An address without a prefix length is refused as a route, and DNS
    // hijacking takes free text. An entry that is no integer gets the "must be a number" message;
    // an integer outside the bounds gets the one naming them.
    const EntryCase cases[] = {
        {TunKey::mtu, "1279", QStringLiteral("MTU must be between 1280 and 65535")},
        {TunKey::mtu, "1280", ok},
        {TunKey::mtu, "65535", ok},
        {TunKey::mtu, "65536", QStringLiteral("MTU must be between 1280 and 65535")},
        {TunKey::udpTimeout, "0", QStringLiteral("UDP timeout must be between 1 and 2147483647")},
        {TunKey::udpTimeout, "2147483647", ok},
        {TunKey::udpTimeout, "2147483648", QStringLiteral("UDP timeout must be between 1 and 2147483647")},
        {TunKey::routeAddress, "10.0.0.0/8", ok},
        {TunKey::routeAddress, "10.0.0.0", l10n.invalidCidrContent()},
        {TunKey::routeExcludeAddress, "fc00::/7", ok},
        {TunKey::routeExcludeAddress, "fc00::", l10n.invalidCidrContent()},
        {TunKey::dnsHijack, "anything at all", ok},
        {TunKey::includeInterface, "en0", ok},
        // Lists of integers: the label names the entry, and the trimmed
        // text must be an integer within the key's bounds.
        {TunKey::includeUid, "0", ok},
        {TunKey::includeUid, " 501 ", ok},
        {TunKey::includeUid, "4294967295", ok},
        {TunKey::includeUid, "4294967296", QStringLiteral("Included user IDs must be between 0 and 4294967295")},
        {TunKey::excludeUid, "-1", QStringLiteral("Excluded user IDs must be between 0 and 4294967295")},
        {TunKey::excludeUid, "abc", QStringLiteral("Excluded user IDs must be a number")},
        {TunKey::excludeSrcPort, "0", QStringLiteral("Excluded source ports must be between 1 and 65535")},
        {TunKey::excludeSrcPort, "1", ok},
        {TunKey::excludeDstPort, "65535", ok},
        {TunKey::excludeDstPort, "65536", QStringLiteral("Excluded destination ports must be between 1 and 65535")},
        {TunKey::excludeDstPort, "", QStringLiteral("Excluded destination ports must be a number")},
    };
    for (const EntryCase &c : cases) {
        EXPECT_EQ(check(c.key, QString::fromUtf8(c.entry)), c.answer) << toWord(c.key).toStdString() << " " << c.entry;
    }
}

TEST_F(TunOverrideTest, NumbersFieldTakesItsEntryLengthFromTheDigitsOfItsMaximum)
{
    struct NumbersCase {
        std::int64_t max;
        std::int64_t min;
        int length;
    };
    // The length is the number of digits in the maximum: 4294967295 has 10, 65535 has 5 and 9 has
    // 1. The minimum does not count towards it.
    const NumbersCase cases[] = {{4294967295, 0, 10}, {65535, 1, 5}, {9, 0, 1}};
    for (const NumbersCase &c : cases) {
        // The reader and writer of includeUid only fill the signature, as nothing below reads or
        // writes a value. The maximum comes before the minimum, and as both are std::int64_t the
        // compiler would not notice a swap.
        const auto field = numbersField([](const ProfileTun &value) { return value.includeUid; },
            [](const ProfileTun &value, const QList<std::int64_t> &ids) {
                ProfileTun next = value;
                next.includeUid = ids;
                return next;
            },
            [](const AppLocalizations &) { return QStringLiteral("IDs"); }, c.max, c.min);
        EXPECT_EQ(field->maxLength, c.length) << c.max;
        EXPECT_EQ(field->max, c.max);
        EXPECT_EQ(field->min, c.min);
        EXPECT_EQ(field->check(QString::number(c.max)), std::nullopt);
        EXPECT_EQ(field->check(QString::number(c.min)), std::nullopt);
        // For a maximum of 9 this tries "10", which is longer than the field's length of 1 and
        // still gets the message about bounds: check() judges the value, not the number of
        // characters.
        EXPECT_EQ(field->check(QString::number(c.max + 1)),
            QStringLiteral("IDs must be between %1 and %2").arg(c.min).arg(c.max));
        EXPECT_EQ(field->check(QString::number(c.min - 1)),
            QStringLiteral("IDs must be between %1 and %2").arg(c.min).arg(c.max));
    }
}

TEST_F(TunOverrideTest, ListOfIntegersShowsDecimalTextsAndWritesOnlyWhenEveryEntryPasses)
{
    add(TunKey::excludeSrcPort);
    OverrideRow *ports = row(TunKey::excludeSrcPort);
    EXPECT_EQ(ports->binding()->value().toStringList(), QStringList());
    // Entries are trimmed and may be hexadecimal: 0x1BB is 256 + 176 + 11 = 443. The patch keeps
    // integers, so the text typed is lost and the row shows "443" afterwards.
    ports->binding()->write(QStringList{QStringLiteral(" 80 "), QStringLiteral("0x1BB")});
    EXPECT_EQ(patch().tunOverride.excludeSrcPort, (QList<std::int64_t>{80, 443}));
    EXPECT_EQ(ports->binding()->value().toStringList(), (QStringList{QStringLiteral("80"), QStringLiteral("443")}));

    // 22 is within the bounds but 70000 is above 65535. One bad entry refuses the whole list, so
    // 22 is not stored either and the earlier ports stay.
    ports->binding()->write(QStringList{QStringLiteral("22"), QStringLiteral("70000")});
    EXPECT_EQ(patch().tunOverride.excludeSrcPort, (QList<std::int64_t>{80, 443}));
}

TEST_F(TunOverrideTest, RefusedValuesNeverReachThePatch)
{
    add(TunKey::mtu);
    add(TunKey::routeAddress);
    row(TunKey::mtu)->binding()->write(QStringLiteral("1279"));
    // The first route is valid and the second lacks its prefix length, which is enough to hold
    // back both.
    row(TunKey::routeAddress)->binding()->write(QStringList{QStringLiteral("10.0.0.0/8"), QStringLiteral("10.0.0.0")});
    // Selecting the two keys has not touched the values, so after two refused writes the override
    // still equals a default one.
    EXPECT_EQ(patch().tunOverride, ProfileTun{});

    // The same rows with valid entries: these writes arrive, which shows that the ones above were
    // stopped by the check and not by a binding that does nothing.
    row(TunKey::mtu)->binding()->write(QStringLiteral("65535"));
    row(TunKey::routeAddress)->binding()->write(QStringList{QStringLiteral("10.0.0.0/8")});
    EXPECT_EQ(patch().tunOverride.mtu, 65535);
    EXPECT_EQ(patch().tunOverride.routeAddress, QStringList{QStringLiteral("10.0.0.0/8")});
    // Keys are listed in the order they were added, and a refused value does not deselect its key.
    EXPECT_EQ(patch().tunOverrideKeys.values(), (QList<TunKey>{TunKey::mtu, TunKey::routeAddress}));
}

TEST_F(TunOverrideTest, SetPatchTunReplacesTheOverrideAndItsKeysOnly)
{
    PatchClashConfig before;
    before.tun.enable = true;
    before.keepAliveIdle = 99;
    // An override value that must not survive: setPatchTun replaces the override as a whole
    // instead of merging, so the MTU goes back to the default carried by values.
    before.tunOverride.mtu = 1500;
    ProfileTun values;
    values.udpTimeout = 60;
    const PatchClashConfig after = setPatchTun(before, {TunOverrideKeys{TunKey::udpTimeout}, values});
    EXPECT_EQ(after.tunOverride, values);
    EXPECT_EQ(after.tunOverrideKeys.values(), QList<TunKey>{TunKey::udpTimeout});
    // Starting from a copy of before and changing two fields makes the comparison cover the rest
    // of the patch too, among it tun.enable and keepAliveIdle.
    PatchClashConfig expected = before;
    expected.tunOverride = values;
    expected.tunOverrideKeys = {TunKey::udpTimeout};
    EXPECT_EQ(after, expected);
    EXPECT_EQ(patchTun(after).model, values);
    EXPECT_EQ(patchTunDescription(l10n), l10n.tunOverrideDesc());
}

// ---- the TUN section ----

class TunSectionTest : public TunOverrideTest {
protected:
    void SetUp() override
    {
        // The base has to be called by hand; it loads the English texts before the section is
        // given its container.
        TunOverrideTest::SetUp();
        section.setContainer(&container);
    }

    /// The entries' value keys.
    [[nodiscard]] QStringList keys() const
    {
        QStringList out;
        for (const QVariant &entry : section.entries()) {
            out.append(entry.toMap().value(QStringLiteral("key")).toString());
        }
        return out;
    }
    // The footer is one string with a line for each explanation, so the number of lines tells how
    // many explanations are shown.
    [[nodiscard]] QStringList footerLines() const { return section.footer().split(u'\n'); }
    // Takes the route of the section's editor, which names keys by their enum index, where add()
    // in the base updates the target directly.
    void addFromSection(TunKey key) { section.editor()->add(enumIndex(key)); }
    void removeFromSection(TunKey key) { section.editor()->remove(enumIndex(key)); }
    [[nodiscard]] QVariant valueOf(TunKey key)
    {
        return section.editor()->row(enumIndex(key), &owner)->binding()->value();
    }

    // Being a member of the derived class, it is destroyed before the container in the base that
    // it points to.
    TunSectionState section;
};

TEST_F(TunSectionTest, WithNoKeySelectedItHoldsTheSwitchTheAddRowAndTheTwoFixedLines)
{
    EXPECT_EQ(keys(), (QStringList{QStringLiteral("bypassPrivateRoute"), QStringLiteral("add")}));
    EXPECT_EQ(footerLines(), (QStringList{l10n.bypassPrivateRouteDesc(), l10n.tunOverrideDesc()}));
    ASSERT_NE(section.bypassPrivateRoute(), nullptr);
    // True is the default here, as nothing has been stored in this container yet.
    EXPECT_EQ(section.bypassPrivateRoute()->value(), QVariant(true));
    section.bypassPrivateRoute()->write(false);
    // The switch stands among the TUN entries, but its value belongs to the network settings and
    // not to the patch.
    EXPECT_FALSE(container.read(networkSettingProvider).bypassPrivateRoute);
}

TEST_F(TunSectionTest, AddedKeysShowTheirDefaultAndTheirExplanationInOfferedOrder)
{
    // Added before the MTU on purpose, so that the order of adding and the order of showing differ
    // further down.
    addFromSection(TunKey::udpTimeout);
    EXPECT_EQ(keys(),
        (QStringList{QStringLiteral("bypassPrivateRoute"), QStringLiteral("udp-timeout"), QStringLiteral("add")}));
    // Number rows hand out their value as text, hence a string and not an integer.
    EXPECT_EQ(valueOf(TunKey::udpTimeout), QVariant(QStringLiteral("300")));
    EXPECT_EQ(
        footerLines(), (QStringList{l10n.bypassPrivateRouteDesc(), l10n.tunOverrideDesc(), l10n.udpTimeoutDesc()}));

    // MTU comes first whenever it was added, and explains nothing.
    addFromSection(TunKey::mtu);
    EXPECT_EQ(keys(),
        (QStringList{QStringLiteral("bypassPrivateRoute"), QStringLiteral("mtu"), QStringLiteral("udp-timeout"),
            QStringLiteral("add")}));
    EXPECT_EQ(valueOf(TunKey::mtu), QVariant(QStringLiteral("9000")));
    EXPECT_EQ(footerLines().size(), 3);
    // The patch keeps the order of adding, UDP timeout first, while the entries above follow the
    // offered order. Code that reads the stored keys must not take them for sorted.
    EXPECT_EQ(patch().tunOverrideKeys.values(), (QList<TunKey>{TunKey::udpTimeout, TunKey::mtu}));
}

TEST_F(TunSectionTest, TheAddRowGoesWithTheSeventhKeyAndComesBackWithARemoval)
{
    for (TunKey key : tunOverrideKeys()) {
        addFromSection(key);
    }
    // The switch and seven keys make eight; with nothing left to add, the add row is gone.
    EXPECT_EQ(keys().size(), 8);
    EXPECT_FALSE(keys().contains(QStringLiteral("add")));
    // Two fixed lines and four explanations. The MTU and the two route lists have none and leave
    // no blank line behind.
    EXPECT_EQ(footerLines(),
        (QStringList{l10n.bypassPrivateRouteDesc(), l10n.tunOverrideDesc(), l10n.congestionControllerDesc(),
            l10n.dnsHijackDesc(), l10n.udpTimeoutDesc(), l10n.disableIcmpForwardingDesc()}));

    removeFromSection(TunKey::dnsHijack);
    // Still eight, since the add row takes the place of the removed key: one switch, six keys and
    // the add row. The size alone would not tell the difference, so the next two lines look at the
    // keys.
    EXPECT_EQ(keys().size(), 8);
    EXPECT_EQ(keys().last(), QStringLiteral("add"));
    EXPECT_FALSE(keys().contains(QStringLiteral("dns-hijack")));
}

TEST_F(TunSectionTest, AKeyRemovedAndAddedAgainStartsFromItsDefault)
{
    addFromSection(TunKey::mtu);
    section.editor()->row(enumIndex(TunKey::mtu), &owner)->binding()->write(QStringLiteral("1400"));
    EXPECT_EQ(patch().tunOverride.mtu, 1400);
    removeFromSection(TunKey::mtu);
    // The value returns to its default at the removal, not when the key is added again, so no old
    // value stays behind an unselected key.
    EXPECT_EQ(patch().tunOverride.mtu, 9000);
    addFromSection(TunKey::mtu);
    EXPECT_EQ(valueOf(TunKey::mtu), QVariant(QStringLiteral("9000")));
}

TEST_F(TunSectionTest, AStoredKeyTheSectionDoesNotOfferIsNeitherShownNorCountedAndStays)
{
    // Stands for a stored patch that selects a key which isRead() refuses; it is set directly
    // because the section has no row for it.
    PatchClashConfig older;
    older.tunOverrideKeys = {TunKey::strictRoute};
    older.tunOverride.strictRoute = true;
    container.notifier(patchClashConfigProvider).set(older);
    EXPECT_EQ(keys(), (QStringList{QStringLiteral("bypassPrivateRoute"), QStringLiteral("add")}));
    EXPECT_EQ(footerLines().size(), 2);

    // Six offered keys with strict route make seven selected: the add row stays.
    for (TunKey key : tunOverrideKeys().mid(0, 6)) {
        addFromSection(key);
    }
    // The add row depends on which offered keys are missing and not on a count of seven selected
    // keys, which strict route would have filled.
    EXPECT_EQ(keys().last(), QStringLiteral("add"));
    addFromSection(tunOverrideKeys().last());
    EXPECT_FALSE(keys().contains(QStringLiteral("add")));
    for (TunKey key : tunOverrideKeys()) {
        removeFromSection(key);
    }
    // Removing what the section offers leaves the foreign key selected, and its value is kept
    // along with it.
    EXPECT_EQ(patch().tunOverrideKeys.values(), QList<TunKey>{TunKey::strictRoute});
    EXPECT_TRUE(patch().tunOverride.strictRoute);
    // Keys are written to JSON by their word, so the stored patch does not depend on their
    // position in the enum.
    EXPECT_EQ(patch().toJson().at("tun-override-keys"), Json::array({"strict-route"}));
}

TEST_F(TunSectionTest, TheSectionHearsOnlyOfTheSelectedKeys)
{
    addFromSection(TunKey::mtu);
    // Connected after the key was added, so the signal for that change is not counted.
    QSignalSpy changes(&section, &TunSectionState::entriesChanged);
    section.editor()->row(enumIndex(TunKey::mtu), &owner)->binding()->write(QStringLiteral("1400"));
    PatchClashConfig other = patch();
    other.keepAliveIdle = 5;
    // Neither a new value for a selected key nor a change elsewhere in the patch alters the list
    // of entries, so rows are not rebuilt while the user edits one.
    container.notifier(patchClashConfigProvider).set(other);
    EXPECT_EQ(changes.count(), 0);
}

// ---- the network page's rows ----

class NetworkRowsTest : public TunOverrideTest {
protected:
    void SetUp() override
    {
        TunOverrideTest::SetUp();
        page.setContainer(&container);
    }

    // Destroyed before the container in the base, for the same reason as the section above.
    NetworkViewState page;
};

TEST_F(NetworkRowsTest, KeepAliveEntriesAreCheckedInOrderAndStoredTrimmed)
{
    NumberItemState *idle = page.keepAliveIdle();
    ASSERT_NE(idle, nullptr);
    struct KeepAliveCase {
        const char *entry;
        std::optional<QString> message;
    };
    // The text is trimmed, then parsed, then held against the bounds. " 45 " passes but "1 2" does
    // not, as a space inside is not trimmed; "0x10" passes as hexadecimal; "-1" parses, so it
    // fails on the bounds and not as a number.
    const KeepAliveCase cases[] = {
        {"0", std::nullopt},
        {"4294967295", std::nullopt},
        {" 45 ", std::nullopt},
        {"0x10", std::nullopt},
        {"4294967296", QStringLiteral("TCP keep-alive idle must be between 0 and 4294967295")},
        {"-1", QStringLiteral("TCP keep-alive idle must be between 0 and 4294967295")},
        {"12a", QStringLiteral("TCP keep-alive idle must be a number")},
        {"", QStringLiteral("TCP keep-alive idle must be a number")},
        {"1 2", QStringLiteral("TCP keep-alive idle must be a number")},
    };
    for (const KeepAliveCase &c : cases) {
        EXPECT_EQ(idle->check(QString::fromUtf8(c.entry)), c.message) << c.entry;
    }

    idle->submit(QStringLiteral(" 45 "));
    EXPECT_EQ(patch().keepAliveIdle, 45);
    // submit() runs the check itself: text that fails it and an invalid QVariant both leave the
    // stored 45 alone.
    idle->submit(QStringLiteral("12a"));
    idle->submit(QVariant());
    EXPECT_EQ(patch().keepAliveIdle, 45);
    idle->submit(QStringLiteral("4294967295"));
    // Too large for a signed 32-bit integer, so the value must stay 64 bits wide on its way from
    // the text to the patch.
    EXPECT_EQ(patch().keepAliveIdle, 4294967295LL);
    // The interval shares the patch with the idle time and still has its default.
    EXPECT_EQ(patch().keepAliveInterval, 30);
}

TEST_F(NetworkRowsTest, KeepAliveRowsShowSecondsAndResetToTheDefaultPatch)
{
    NumberItemState *idle = page.keepAliveIdle();
    NumberItemState *interval = page.keepAliveInterval();
    EXPECT_EQ(idle->title(), QStringLiteral("TCP keep-alive idle"));
    EXPECT_EQ(interval->title(), QStringLiteral("TCP keep-alive interval"));
    // The reset texts equal the defaults of a fresh patch, so changing a default there changes
    // what the reset gives.
    EXPECT_EQ(idle->resetValue(), QStringLiteral("15"));
    EXPECT_EQ(interval->resetValue(), QStringLiteral("30"));
    EXPECT_EQ(idle->subtitle(), QStringLiteral("15 seconds"));
    EXPECT_EQ(idle->suffix(), QStringLiteral("seconds"));
    EXPECT_EQ(idle->maxLength(), 10);

    // Both rows read the same provider. The spy shows that a row compares its own number before it
    // signals, so edits to the interval do not disturb the idle row.
    QSignalSpy idleChanges(idle, &NumberItemState::changed);
    interval->submit(QStringLiteral("1"));
    // The unit follows the number: 1 takes the singular, while 0 takes the plural like 15. text()
    // below is the bare number without a unit.
    EXPECT_EQ(interval->subtitle(), QStringLiteral("1 second"));
    EXPECT_EQ(interval->text(), QStringLiteral("1"));
    interval->submit(QStringLiteral("0"));
    EXPECT_EQ(interval->subtitle(), QStringLiteral("0 seconds"));
    EXPECT_EQ(idleChanges.count(), 0);
}

TEST_F(NetworkRowsTest, TunWritesChangeOnlyTheirOwnField)
{
    // Fields set to recognisable values, so that a write which rebuilt Tun from its defaults, or
    // set one field too many, would lose one of them and fail the comparison.
    PatchClashConfig seeded;
    seeded.tun.device = QStringLiteral("utun9");
    seeded.tun.mtu = 1500;
    seeded.tun.routeAddress = {QStringLiteral("10.0.0.0/8")};
    seeded.tun.routeExcludeAddress = {QStringLiteral("10.1.0.0/16")};
    seeded.tun.congestionController = QStringLiteral("bbr");
    container.notifier(patchClashConfigProvider).set(seeded);

    page.tun()->write(true);
    // Enum choices pass through the binding as an int.
    page.tunStack()->write(int(TunStack::gvisor));
    Tun expected = seeded.tun;
    expected.enable = true;
    expected.stack = TunStack::gvisor;
    EXPECT_EQ(patch().tun, expected);
    PatchClashConfig whole = seeded;
    whole.tun = expected;
    EXPECT_EQ(patch(), whole);
}

TEST_F(NetworkRowsTest, InterfaceNameIsStoredTrimmedAndBlanksAreRefused)
{
    page.interfaceName()->write(QStringLiteral("  en0 "));
    EXPECT_EQ(patch().interfaceName, QStringLiteral("en0"));
    // Trimming leaves nothing, and an empty name is refused instead of clearing the one stored
    // before.
    page.interfaceName()->write(QStringLiteral("   "));
    EXPECT_EQ(patch().interfaceName, QStringLiteral("en0"));
    EXPECT_EQ(
        page.validateInterfaceName(QStringLiteral("   ")), QVariant(QStringLiteral("Interface name cannot be empty")));
    EXPECT_EQ(
        page.validateInterfaceName(QStringLiteral("")), QVariant(QStringLiteral("Interface name cannot be empty")));
    // An invalid QVariant means no error. The leading space is accepted because the name is judged
    // after trimming.
    EXPECT_EQ(page.validateInterfaceName(QStringLiteral(" utun3")), QVariant());
}

TEST_F(NetworkRowsTest, TheOptionsFooterAndTheNameRowFollowOnlyACustomInterface)
{
    QSignalSpy custom(&page, &NetworkViewState::customInterfaceChanged);
    EXPECT_FALSE(page.customInterface());
    EXPECT_EQ(page.optionsFooter(), l10n.tunDesc());
    // Neither the starting mode nor this one is custom, so customInterface keeps its value and no
    // signal is due.
    page.interfaceNameMode()->write(int(InterfaceNameMode::follow));
    EXPECT_EQ(custom.count(), 0);
    page.interfaceNameMode()->write(int(InterfaceNameMode::custom));
    EXPECT_TRUE(page.customInterface());
    EXPECT_EQ(page.optionsFooter(), l10n.tunDesc() + u'\n' + l10n.interfaceNameDesc());
    EXPECT_EQ(custom.count(), 1);
    page.interfaceName()->write(QStringLiteral("en0"));
    // Leaving the custom mode keeps the stored name, so en0 is still there if the user returns to
    // it.
    page.interfaceNameMode()->write(int(InterfaceNameMode::clear));
    EXPECT_FALSE(page.customInterface());
    EXPECT_EQ(patch().interfaceName, QStringLiteral("en0"));
    // One signal for entering the custom mode and one for leaving it; writing the name in between
    // adds none.
    EXPECT_EQ(custom.count(), 2);
}

TEST_F(NetworkRowsTest, ChoiceRowsOfferTheirValuesInOrderWithTheirTexts)
{
    QStringList stacks;
    for (const QVariant &option : page.stackOptions()) {
        // Options are passed back to the page as the variants it gave out, so the test checks
        // their texts and order without relying on the enum's numbers.
        stacks.append(page.stackText(option));
    }
    EXPECT_EQ(stacks,
        (QStringList{
            QStringLiteral("gvisor"), QStringLiteral("system"), QStringLiteral("mixed"), QStringLiteral("mips")}));
    QStringList modes;
    for (const QVariant &option : page.interfaceNameModeOptions()) {
        modes.append(page.interfaceNameModeText(option));
    }
    EXPECT_EQ(modes, (QStringList{QStringLiteral("Clear"), QStringLiteral("Follow config"), QStringLiteral("Custom")}));
}

} // namespace
