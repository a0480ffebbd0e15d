/*
 * Pins down how locale names are parsed, written, normalised and matched to a known table, and
 * which plural form a count selects. The tests call free and static functions on fixed input, so
 * they need no fixture and can run in any order.
 */
#include "l10n/intl.h"
#include "l10n/locale.h"

#include <gtest/gtest.h>

using namespace tovrin;

// The number of parts decides their meaning: with two, the second is the region; with three, the
// middle one is the script. Four parts, or a null string, give no locale.
TEST(GetLocaleForString, SplitsAtUnderscore)
{
    EXPECT_EQ(getLocaleForString(std::nullopt), std::nullopt);
    EXPECT_EQ(getLocaleForString(QString()), std::nullopt);
    EXPECT_EQ(getLocaleForString(QStringLiteral("en")), (Locale{"en", std::nullopt, std::nullopt}));
    EXPECT_EQ(getLocaleForString(QStringLiteral("zh_CN")), (Locale{"zh", std::nullopt, "CN"}));
    EXPECT_EQ(getLocaleForString(QStringLiteral("zh_Hans_CN")), (Locale{"zh", "Hans", "CN"}));
    EXPECT_EQ(getLocaleForString(QStringLiteral("a_b_c_d")), std::nullopt);
}

// An empty code is left out together with its underscore, so {"zh", "", "CN"} becomes zh_CN rather
// than zh__CN.
TEST(Locale, TextFormLeavesEmptyCodesOut)
{
    EXPECT_EQ((Locale{"en", std::nullopt, std::nullopt}).toString(), QStringLiteral("en"));
    EXPECT_EQ((Locale{"zh", "Hans", "CN"}).toString(), QStringLiteral("zh_Hans_CN"));
    EXPECT_EQ((Locale{"zh", "", "CN"}).toString(), QStringLiteral("zh_CN"));
    EXPECT_EQ((Locale{"zh", std::nullopt, ""}).toString(), QStringLiteral("zh"));
}

// With two parts, the second may be either code: Hant is stored as the script and US as the
// region.
TEST(Locale, ReadsLanguageTags)
{
    EXPECT_EQ(Locale::fromLanguageTag(QStringLiteral("zh-Hans-CN")), (Locale{"zh", "Hans", "CN"}));
    EXPECT_EQ(Locale::fromLanguageTag(QStringLiteral("en-US")), (Locale{"en", std::nullopt, "US"}));
    EXPECT_EQ(Locale::fromLanguageTag(QStringLiteral("zh-Hant")), (Locale{"zh", "Hant", std::nullopt}));
    EXPECT_EQ(Locale::fromLanguageTag(QStringLiteral("de")), (Locale{"de", std::nullopt, std::nullopt}));
    // The result depends on the machine running the test, so only its not being empty can be
    // checked.
    EXPECT_FALSE(systemPreferredLocales().isEmpty());
}

// Hyphens become underscores and a short region is put in upper case, while a four-letter script
// keeps its spelling even when it comes last.
TEST(Intl, CanonicalisesLocaleNames)
{
    const std::pair<const char *, const char *> cases[] = {
        {"en", "en"},
        {"zh-cn", "zh_CN"},
        {"zh_CN", "zh_CN"},
        {"zh_Hans_CN", "zh_Hans_CN"},
        {"zh-Hans-cn", "zh_Hans_CN"},
        {"en-us", "en_US"},
        {"zh_Hans", "zh_Hans"},
    };
    for (const auto &[in, out] : cases) {
        EXPECT_EQ(intl::canonicalizedLocale(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    }
}

// A name is normalised, then shortened: en-gb becomes en_GB and then matches en. zh_Hans_CN
// reaches zh_CN, but plain zh is never widened to it. The old codes iw and tl lead to he and fil.
TEST(Intl, MatchesLocaleNamesInOrder)
{
    const QStringList known{"en", "zh_CN", "he", "fil"};
    const auto isKnown = [&known](const QString &name) { return known.contains(name); };
    const std::pair<const char *, std::optional<QString>> cases[] = {
        {"en", "en"},
        {"en_GB", "en"},
        {"en-gb", "en"},
        {"zh_CN", "zh_CN"},
        {"zh-cn", "zh_CN"},
        {"zh_Hans_CN", "zh_CN"},
        {"zh_Hant_TW", std::nullopt},
        {"zh_TW", std::nullopt},
        {"zh", std::nullopt},
        {"iw", "he"},
        {"iw_IL", "he"},
        {"tl", "fil"},
        {"ja", std::nullopt},
    };
    for (const auto &[name, expected] : cases) {
        EXPECT_EQ(intl::verifiedLocale(QString::fromUtf8(name), isKnown), expected) << name;
    }
    // When nothing else matches, the literal name "fallback" is still offered to the predicate.
    EXPECT_EQ(intl::verifiedLocale(QStringLiteral("ja"), [](const QString &n) { return n == "fallback"; }),
        QStringLiteral("fallback"));
}

// English and Japanese both take the singular form for 1, while Chinese uses the general form even
// then. A region, as in en_US, does not disturb the rule.
TEST(Intl, PluralRules)
{
    EXPECT_EQ(intl::pluralCase(1, QStringLiteral("en_US")), intl::PluralCase::one);
    EXPECT_EQ(intl::pluralCase(0, QStringLiteral("en")), intl::PluralCase::other);
    EXPECT_EQ(intl::pluralCase(1, QStringLiteral("zh_CN")), intl::PluralCase::other);
    EXPECT_EQ(intl::pluralCase(1, QStringLiteral("ja")), intl::PluralCase::one);
    EXPECT_EQ(intl::pluralCase(2, QStringLiteral("ja")), intl::PluralCase::other);
}
