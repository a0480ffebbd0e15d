/*
 * Runs the entry checks of the override rows over tables of texts and expected outcomes. The
 * address, CIDR and number checks answer with no value when an entry passes and with a localized
 * message when it fails, so a case compares the whole answer and not just pass or fail. The parser
 * behind number entries is tested on its own before the check that picks a message. The messages
 * depend on the loaded language, so the fixture starts each test in English.
 */
#include "l10n/app_localizations.h"
#include "views/overrides/override_checks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

using namespace tovrin;

namespace {

class OverrideChecksTest : public ::testing::Test {
protected:
    // Loading also sets what currentAppLocalizations() returns. The last test leaves Chinese
    // there, so English has to be loaded again before another test compares messages.
    void SetUp() override { l10n = AppLocalizations::load(Locale{QStringLiteral("en"), std::nullopt, std::nullopt}); }

    AppLocalizations l10n = AppLocalizations::load(Locale{QStringLiteral("en"), std::nullopt, std::nullopt});
};

struct OverrideCheckCase {
    const char *entry;
    bool passes;
};

TEST_F(OverrideChecksTest, ListenAddressTakesHostAndPortSplitAtTheLastColon)
{
    // "::1:53" splits into "::1" and "53" and fails because an IPv6 host needs brackets, while
    // ":53" has an empty host and passes. The port is digits only, from 1 to 65535, which rules
    // out "+53" as well as 0 and 65536.
    const OverrideCheckCase cases[] = {
        {"0.0.0.0:1053", true},
        {":53", true},
        {"[::1]:53", true},
        {"dns_1:8053", true},
        {"localhost:65535", true},
        {"a-b.example:1", true},
        {"::1:53", false},
        {"host", false},
        {"host:0", false},
        {"host:65536", false},
        {"host:123456", false},
        {"a..b:53", false},
        {"127.0.0.1", false},
        {"", false},
        {".a:53", false},
        {"a.:53", false},
        {"-a:53", false},
        {"[127.0.0.1]:53", false},
        {"host:", false},
        {"host:+53", false},
        {"host :53", false},
    };
    for (const OverrideCheckCase &c : cases) {
        const std::optional<QString> message = validateListenAddress(QString::fromUtf8(c.entry), l10n);
        if (c.passes) {
            EXPECT_EQ(message, std::nullopt) << c.entry;
        } else {
            EXPECT_EQ(message, l10n.invalidListenContent()) << c.entry;
        }
    }
}

TEST_F(OverrideChecksTest, ListenHostIsLimitedTo253Characters)
{
    // Labels of 63 characters joined by dots: 4 labels give 255 characters.
    const QString label(63, u'a');
    const QString longHost = QStringList{label, label, label, label}.join(u'.');
    // Three labels of 63, one of 61 and three dots give 189 + 61 + 3 = 253, the longest host that
    // passes.
    const QString shortHost = QStringList{label, label, label, QString(61, u'a')}.join(u'.');
    ASSERT_EQ(shortHost.size(), 253);
    EXPECT_EQ(validateListenAddress(shortHost + QStringLiteral(":53"), l10n), std::nullopt);
    EXPECT_EQ(validateListenAddress(longHost + QStringLiteral(":53"), l10n), l10n.invalidListenContent());
    // A single label may have at most 63 characters, so 64 fail although the host is far below
    // 253.
    EXPECT_EQ(validateListenAddress(QString(64, u'a') + QStringLiteral(":53"), l10n), l10n.invalidListenContent());
    EXPECT_EQ(validateListenAddress(std::nullopt, l10n), l10n.invalidListenContent());
}

TEST_F(OverrideChecksTest, CidrPassesOnlyThePlainForms)
{
    // The prefix is required and ends at 32 for IPv4 and 128 for IPv6. An octet with a leading
    // zero ("00") and an address with a zone ("%en0") are refused too.
    const OverrideCheckCase cases[] = {
        {"192.168.0.0/16", true},
        {"fc00::/7", true},
        {"0.0.0.0/0", true},
        {"192.168.0.0", false},
        {"192.168.00.0/16", false},
        {"256.0.0.0/8", false},
        {"10.0.0.0/33", false},
        {"fe80::1%en0/64", false},
        {"::/129", false},
        {"", false},
    };
    for (const OverrideCheckCase &c : cases) {
        const std::optional<QString> message = validateCidr(QString::fromUtf8(c.entry), l10n);
        if (c.passes) {
            EXPECT_EQ(message, std::nullopt) << c.entry;
        } else {
            EXPECT_EQ(message, l10n.invalidCidrContent()) << c.entry;
        }
    }
    EXPECT_EQ(validateCidr(std::nullopt, l10n), l10n.invalidCidrContent());
}

TEST_F(OverrideChecksTest, NumberEntriesAreDecimalOrHexadecimal)
{
    struct NumberCase {
        const char *entry;
        std::optional<std::int64_t> value;
    };
    // Outer spaces are dropped, a sign goes with decimal digits only, and the hexadecimal prefix
    // must be a lower-case "0x". "007" is decimal 7, and a number too large for 64 bits gives no
    // value instead of a wrapped one.
    const NumberCase cases[] = {
        {" 42 ", 42},
        {"0x10", 16},
        {"0xff", 255},
        {"+7", 7},
        {"-1", -1},
        {"007", 7},
        {"12a", std::nullopt},
        {"0x", std::nullopt},
        {"0X10", std::nullopt},
        {"-0x10", std::nullopt},
        {"1 2", std::nullopt},
        {"1.5", std::nullopt},
        {"", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const NumberCase &c : cases) {
        EXPECT_EQ(parseOverrideNumber(QString::fromUtf8(c.entry)), c.value) << c.entry;
    }
}

TEST_F(OverrideChecksTest, NumberCheckNamesTheRowInTheCurrentLanguage)
{
    // The title is passed as a function, so the check can look it up in the language current at
    // the time of the call.
    const auto title = [](const AppLocalizations &in) { return in.cacheMaxSize(); };
    const std::int64_t max = 2147483647;
    struct MessageCase {
        const char *entry;
        std::optional<QString> message;
    };
    // A blank entry gets the empty message, an unreadable one the number message, and a readable
    // one outside the bounds the range message. Both bounds are part of the message, and the upper
    // one itself passes.
    const MessageCase cases[] = {
        {"12a", l10n.numberTip(l10n.cacheMaxSize())},
        {"-1", l10n.numberRangeTip(l10n.cacheMaxSize(), QStringLiteral("0"), QStringLiteral("2147483647"))},
        {"2147483648", l10n.numberRangeTip(l10n.cacheMaxSize(), QStringLiteral("0"), QStringLiteral("2147483647"))},
        {" 42 ", std::nullopt},
        {"0x10", std::nullopt},
        {"2147483647", std::nullopt},
        {"", l10n.emptyTip(l10n.cacheMaxSize())},
        {"   ", l10n.emptyTip(l10n.cacheMaxSize())},
    };
    for (const MessageCase &c : cases) {
        EXPECT_EQ(validateOverrideNumber(QString::fromUtf8(c.entry), title, 0, max), c.message) << c.entry;
    }
    // The cases above build both sides from the same localization calls; this pins the actual
    // English wording.
    EXPECT_EQ(l10n.numberRangeTip(QStringLiteral("Cache size"), QStringLiteral("0"), QStringLiteral("2147483647")),
        QStringLiteral("Cache size must be between 0 and 2147483647"));

    // The row's title follows the application's language.
    AppLocalizations::load(Locale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
    // `l10n` still holds the English texts, so the expected message must come from the
    // localization that is current now.
    const AppLocalizations &chinese = currentAppLocalizations();
    EXPECT_EQ(validateOverrideNumber(QStringLiteral("x"), title, 0, max), chinese.numberTip(chinese.cacheMaxSize()));
    // If Chinese fell back to the English title, the comparison above would hold without showing
    // any change of language.
    EXPECT_NE(chinese.cacheMaxSize(), QStringLiteral("Cache size"));
}

} // namespace
