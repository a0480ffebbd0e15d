/*
 * Exercises loading a language and reading texts through AppLocalizations, from the choice of
 * message table to plurals, inserted arguments and the locale picked at startup. Loading sets a
 * current locale name and a message table that are shared by the process, so the fixture resets
 * them around each test. Parameterized suites derive from that fixture and run one load-then-read
 * sequence per row, while the single tests cover the order of loads and the fallbacks.
 */
#include "l10n/app_localizations.h"
#include "l10n/intl.h"
#include "l10n/messages_all.h"

#include <gtest/gtest.h>

using namespace tovrin;

namespace {

// Keeps an absent code apart from an empty one: loc("zh", "Hans", "") has a region that is present
// but empty, while loc("zh", "Hans") has none. The load cases below depend on that difference.
Locale loc(const char *language, std::optional<const char *> script = std::nullopt,
    std::optional<const char *> region = std::nullopt)
{
    Locale locale{QString::fromUtf8(language), std::nullopt, std::nullopt};
    if (script) {
        locale.scriptCode = QString::fromUtf8(*script);
    }
    if (region) {
        locale.countryCode = QString::fromUtf8(*region);
    }
    return locale;
}

// Lets the PrintTo functions below stream a locale, so a failing row is shown as, for example,
// zh_Hans_CN.
std::ostream &operator<<(std::ostream &out, const Locale &locale)
{
    return out << locale.toString().toStdString();
}

class L10nTest : public ::testing::Test {
protected:
    // The reset runs on both sides of a test, so neither the order of tests nor an early exit from
    // one can change what the next one sees.
    void SetUp() override { AppLocalizations::resetForTests(); }
    void TearDown() override { AppLocalizations::resetForTests(); }
};

} // namespace

// One row of LoadTest: the locale asked for, the name expected as current afterwards, and the text
// of tip, which tells the Chinese table from English.
struct LoadCase {
    Locale locale;
    const char *currentName;
    const char *tip;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// LoadCase.
void PrintTo(const LoadCase &c, std::ostream *out)
{
    *out << c.locale;
}

class LoadTest : public L10nTest, public ::testing::WithParamInterface<LoadCase> { };

TEST_P(LoadTest, ChoosesTableAndSetsCurrentName)
{
    const LoadCase &c = GetParam();
    const AppLocalizations l10n = AppLocalizations::load(c.locale);
    // The name and the table are checked separately because they can disagree: zh_Hant_TW becomes
    // the current name although its texts are English.
    EXPECT_EQ(AppLocalizations::currentLocaleName(), QString::fromUtf8(c.currentName));
    EXPECT_EQ(l10n.tip(), QString::fromUtf8(c.tip));
}

// The name keeps the requested codes in canonical form, so region cn becomes zh_CN. Chinese text
// appears just for rows that lead to the zh_CN table: zh_Hans_CN does, while plain zh, zh_TW and
// zh_Hant_TW stay English, as does fr_FR.
INSTANTIATE_TEST_SUITE_P(Locales, LoadTest,
    ::testing::Values(LoadCase{loc("en"), "en", "Tip"}, LoadCase{loc("en", std::nullopt, "GB"), "en_GB", "Tip"},
        LoadCase{loc("zh", std::nullopt, "CN"), "zh_CN", "提示"},
        LoadCase{loc("zh", std::nullopt, "cn"), "zh_CN", "提示"},
        LoadCase{loc("zh", "Hans", "CN"), "zh_Hans_CN", "提示"}, LoadCase{loc("zh", "Hant", "TW"), "zh_Hant_TW", "Tip"},
        LoadCase{loc("zh", std::nullopt, "TW"), "zh_TW", "Tip"}, LoadCase{loc("zh"), "zh", "Tip"},
        LoadCase{loc("fr", std::nullopt, "FR"), "fr_FR", "Tip"},
        // A region that is present but empty loads the language alone.
        LoadCase{loc("zh", "Hans", ""), "zh", "Tip"}, LoadCase{loc("en", std::nullopt, ""), "en", "Tip"}));

// Asking for the current instance is an error before a load, whereas a hand-made instance, as in
// the next test, already answers in English.
TEST_F(L10nTest, CurrentBeforeAnyLoadFails)
{
    EXPECT_FALSE(AppLocalizations::hasCurrent());
    EXPECT_THROW((void)AppLocalizations::current(), std::logic_error);
}

TEST_F(L10nTest, TextsBeforeAnyLoadAreEnglishDefaults)
{
    EXPECT_EQ(AppLocalizations().cancel(), QStringLiteral("Cancel"));
    EXPECT_EQ(AppLocalizations().itemsCount(2), QStringLiteral("2 items"));
}

// An instance is not a snapshot of its language. The object obtained under English answers in
// Chinese after the second load and in English again after the third, so code may keep one but
// must not expect its texts to stay fixed.
TEST_F(L10nTest, OlderInstanceFollowsLaterLoads)
{
    const AppLocalizations first = AppLocalizations::load(loc("en"));
    AppLocalizations::load(loc("zh", std::nullopt, "CN"));
    EXPECT_EQ(first.save(), QStringLiteral("保存"));
    AppLocalizations::load(loc("en"));
    EXPECT_EQ(first.save(), QStringLiteral("Save"));
    EXPECT_EQ(AppLocalizations::current().save(), QStringLiteral("Save"));
}

// The table is registered under the name it was matched by, not the one requested. Loading
// zh_Hans_CN therefore registers zh_CN and leaves English unregistered.
TEST_F(L10nTest, ScriptFormRegistersTheMatchedTable)
{
    AppLocalizations::load(loc("zh", "Hans", "CN"));
    EXPECT_TRUE(intl::isRegistered(QStringLiteral("zh_CN")));
    EXPECT_FALSE(intl::isRegistered(QStringLiteral("zh_Hans_CN")));
    EXPECT_FALSE(intl::isRegistered(QStringLiteral("en")));
}

// The order of steps matters. Neither a failed initializeMessages() nor loading fr_FR may
// initialise the registry, though the load still sets a current instance; en_GB then initialises
// it because it matches the English table.
TEST_F(L10nTest, UnmatchedLocaleLeavesRegistryUninitialised)
{
    EXPECT_FALSE(initializeMessages(QStringLiteral("fr_FR")));
    AppLocalizations::load(loc("fr", std::nullopt, "FR"));
    EXPECT_FALSE(intl::isInitialized());
    EXPECT_TRUE(AppLocalizations::hasCurrent());
    EXPECT_TRUE(initializeMessages(QStringLiteral("en_GB")));
    EXPECT_TRUE(intl::isInitialized());
}

// Repeating a load must be harmless: the text stays Chinese and the table stays registered.
TEST_F(L10nTest, SecondLoadOfSameLocaleOnlyReplacesCurrent)
{
    AppLocalizations::load(loc("zh", std::nullopt, "CN"));
    AppLocalizations::load(loc("zh", std::nullopt, "CN"));
    EXPECT_EQ(AppLocalizations::current().tip(), QStringLiteral("提示"));
    EXPECT_TRUE(intl::isRegistered(QStringLiteral("zh_CN")));
}

// One row holds two independent counts, so both plural messages are checked after a single load.
struct PluralCaseRow {
    Locale locale;
    qint64 items;
    const char *itemsText;
    qint64 seconds;
    const char *secondsText;
};

// Shows the locale and both counts, such as "fr_FR 0/1", to identify a failing row.
void PrintTo(const PluralCaseRow &c, std::ostream *out)
{
    *out << c.locale << " " << c.items << "/" << c.seconds;
}

class PluralTest : public L10nTest, public ::testing::WithParamInterface<PluralCaseRow> { };

TEST_P(PluralTest, PicksFormByCount)
{
    const PluralCaseRow &c = GetParam();
    const AppLocalizations l10n = AppLocalizations::load(c.locale);
    EXPECT_EQ(l10n.itemsCount(c.items), QString::fromUtf8(c.itemsText));
    EXPECT_EQ(l10n.secondsCount(c.seconds), QString::fromUtf8(c.secondsText));
}

// In English just the count 1 takes the singular: 0, 2 and -1 all take the plural. Chinese has one
// form for each count, so 1 gives "1 项". Large numbers are written without group separators, and
// fr_FR uses the English defaults with the English rule.
INSTANTIATE_TEST_SUITE_P(Counts, PluralTest,
    ::testing::Values(PluralCaseRow{loc("en"), 1, "1 item", 1, "1 second"},
        PluralCaseRow{loc("en"), 0, "0 items", 30, "30 seconds"},
        PluralCaseRow{loc("en"), 2, "2 items", -1, "-1 seconds"},
        PluralCaseRow{loc("en", std::nullopt, "GB"), 1000000, "1000000 items", 1, "1 second"},
        PluralCaseRow{loc("zh", std::nullopt, "CN"), 0, "0 项", 30, "30 秒"},
        PluralCaseRow{loc("zh", std::nullopt, "CN"), 1, "1 项", 1, "1 秒"},
        PluralCaseRow{loc("fr", std::nullopt, "FR"), 0, "0 items", 1, "1 second"}));

// Support is decided by language alone, so zh_TW and zh_Hant_HK are accepted even though loading
// zh_TW shows English texts. The list of supported locales is compared in order, with English
// first.
TEST_F(L10nTest, DelegateSupportsEnglishAndChineseInAnyRegion)
{
    const AppLocalizationDelegate delegate;
    EXPECT_TRUE(delegate.isSupported(loc("en", std::nullopt, "GB")));
    EXPECT_TRUE(delegate.isSupported(loc("zh", std::nullopt, "TW")));
    EXPECT_TRUE(delegate.isSupported(loc("zh", "Hant", "HK")));
    EXPECT_FALSE(delegate.isSupported(loc("ja")));
    EXPECT_FALSE(delegate.shouldReload(delegate));
    EXPECT_EQ(AppLocalizationDelegate::supportedLocales(), (QList<Locale>{loc("en"), loc("zh", std::nullopt, "CN")}));
    EXPECT_EQ(delegate.load(loc("zh", std::nullopt, "CN")).cancel(), QStringLiteral("取消"));
}

// The reference stays valid and keeps the same address across loads, so a caller may hold it and
// still see the new language.
TEST_F(L10nTest, CurrentAppLocalizationsFollowsLanguage)
{
    AppLocalizations::load(loc("en"));
    const AppLocalizations &kept = currentAppLocalizations();
    AppLocalizations::load(loc("zh", std::nullopt, "CN"));
    EXPECT_EQ(kept.confirm(), QStringLiteral("确定"));
    EXPECT_EQ(&kept, &currentAppLocalizations());
}

// Texts with arguments, in both languages.
struct ArgCase {
    // Also becomes the test's name suffix through the generator at the end of the suite, so it
    // must be unique and made of letters, digits or underscores.
    const char *name;
    // Called once after each load, so the same call is compared in both languages.
    std::function<QString(const AppLocalizations &)> text;
    const char *english;
    const char *chinese;
};

void PrintTo(const ArgCase &c, std::ostream *out)
{
    *out << c.name;
}

class ArgTest : public L10nTest, public ::testing::WithParamInterface<ArgCase> { };

TEST_P(ArgTest, InsertsArguments)
{
    const ArgCase &c = GetParam();
    // The load is the argument of the call, so the text is read once its language is in place. The
    // next line replaces English with Chinese before asking again.
    EXPECT_EQ(c.text(AppLocalizations::load(loc("en"))), QString::fromUtf8(c.english));
    EXPECT_EQ(c.text(AppLocalizations::load(loc("zh", std::nullopt, "CN"))), QString::fromUtf8(c.chinese));
}

// Beyond plain insertion, some rows fix edge cases. A null string inserts nothing and leaves the
// leading space, a number is accepted where text is usual, and an argument of "{name}" comes out
// unchanged instead of being read as a placeholder. The location guide row compares just the third
// line, index 2 after the split.
INSTANTIATE_TEST_SUITE_P(Messages, ArgTest,
    ::testing::Values(ArgCase{"portTip", [](const AppLocalizations &l) { return l.portTip(l.mixedPort()); },
                          "Mixed port must be between 1024 and 49151", "混合端口 必须在 1024 到 49151 之间"},
        ArgCase{"safeModeAppTitle", [](const AppLocalizations &l) { return l.safeModeAppTitle("Tovrin VPN"); },
            "Tovrin VPN (Safe mode)", "Tovrin VPN（安全模式）"},
        ArgCase{"batchPreviewTip", [](const AppLocalizations &l) { return l.batchPreviewTip(3, 0); },
            "3 to add, 0 skipped as existing", "将添加 3 项，跳过 0 项已存在"},
        ArgCase{"lineIssueTip", [](const AppLocalizations &l) { return l.lineIssueTip(12, "bad"); }, "Line 12: bad",
            "第 12 行：bad"},
        ArgCase{"maxLengthTip", [](const AppLocalizations &l) { return l.maxLengthTip("Key", 100000); },
            "Key must be at most 100000 characters", "Key最多100000个字符"},
        ArgCase{"numberRangeTip", [](const AppLocalizations &l) { return l.numberRangeTip("MTU", "1", "9000"); },
            "MTU must be between 1 and 9000", "MTU必须在 1 到 9000 之间"},
        ArgCase{"emptyTipValue", [](const AppLocalizations &l) { return l.emptyTip(42); }, "42 cannot be empty",
            "42不能为空"},
        ArgCase{"invalidPolicy", [](const AppLocalizations &l) { return l.invalidPolicy(QString()); },
            " is an invalid policy", " 是一个无效的策略"},
        ArgCase{"argumentWithBraces", [](const AppLocalizations &l) { return l.geoUpdated("{name}"); },
            "{name} updated", "{name} 已更新"},
        ArgCase{"networkServerError", [](const AppLocalizations &l) { return l.networkServerError(503); },
            "The server ran into a problem (HTTP 503). Try again later", "服务器出现问题（HTTP 503），请稍后再试"},
        ArgCase{"fakeipTtl", [](const AppLocalizations &l) { return l.fakeipTtl(); }, "Fake-IP TTL", "Fake-IP TTL"},
        ArgCase{
            "matchTarget", [](const AppLocalizations &l) { return l.matchTarget(); }, "MATCH-TARGET", "MATCH-TARGET"},
        ArgCase{"delete", [](const AppLocalizations &l) { return l.delete_(); }, "Delete", "删除"},
        ArgCase{"languageLabels", [](const AppLocalizations &l) { return l.en() + "/" + l.zhCN(); },
            "English/Simplified Chinese", "英语/中文简体"},
        ArgCase{"locationPermissionGuide",
            [](const AppLocalizations &l) { return l.locationPermissionGuide("Tovrin VPN").split('\n')[2]; },
            "3. Find and check Tovrin VPN in the list", "3. 在右侧列表中找到并勾选 Tovrin VPN"}),
    [](const auto &info) { return std::string(info.param.name); });

// A translation has to keep the layout of five lines with a blank one at index 3. The size is
// asserted first because reading lines[3] needs it.
TEST_F(L10nTest, LocationPermissionGuideKeepsItsEmptyFourthLine)
{
    for (const Locale &locale : {loc("en"), loc("zh", std::nullopt, "CN")}) {
        const QStringList lines = AppLocalizations::load(locale).locationPermissionGuide("Tovrin VPN").split('\n');
        ASSERT_EQ(lines.size(), 5);
        EXPECT_TRUE(lines[3].isEmpty());
    }
}

// The generic call takes its arguments in the order of the typed getter: {"a", 4} equals
// proxiesProfileLabel("a", 4).
TEST_F(L10nTest, GenericTextMatchesGetters)
{
    const AppLocalizations l10n = AppLocalizations::load(loc("zh", std::nullopt, "CN"));
    EXPECT_EQ(l10n.text(MessageId::emptyTip, {QStringLiteral("值")}), l10n.emptyTip(QStringLiteral("值")));
    EXPECT_EQ(l10n.text(MessageId::itemsCount, {3}), l10n.itemsCount(3));
    EXPECT_EQ(l10n.text(MessageId::proxiesProfileLabel, {QStringLiteral("a"), 4}), l10n.proxiesProfileLabel("a", 4));
    // Missing arguments insert nothing rather than failing.
    EXPECT_EQ(AppLocalizations::load(loc("en")).text(MessageId::urlTip), QStringLiteral(" must be a URL"));
}

// A usable setting wins over the system list, so "en" gives English on a Chinese system. Without
// one, the head of the list is loaded with its full name, so zh_Hant_TW stays current while its
// texts are English.
TEST_F(L10nTest, StartupLoadUsesSettingElseFirstSystemLocale)
{
    const QList<Locale> chineseSystem{loc("zh", "Hans", "CN"), loc("en", std::nullopt, "US")};
    EXPECT_EQ(loadStartupLocalizations(std::nullopt, chineseSystem).tip(), QStringLiteral("提示"));
    EXPECT_EQ(AppLocalizations::currentLocaleName(), QStringLiteral("zh_Hans_CN"));
    EXPECT_EQ(loadStartupLocalizations(QStringLiteral("en"), chineseSystem).tip(), QStringLiteral("Tip"));
    // A setting that names no locale falls back to the system.
    EXPECT_EQ(loadStartupLocalizations(QStringLiteral("a_b_c_d"), chineseSystem).tip(), QStringLiteral("提示"));
    EXPECT_EQ(loadStartupLocalizations(std::nullopt, {loc("zh", "Hant", "TW")}).tip(), QStringLiteral("Tip"));
    EXPECT_EQ(AppLocalizations::currentLocaleName(), QStringLiteral("zh_Hant_TW"));
}

// This resolver is more generous than loading. Here zh_Hant_TW becomes zh_CN, whereas the startup
// test keeps that name and shows English.
TEST_F(L10nTest, UiResolvesAnyChineseToZhCnAndUnknownToEnglish)
{
    const Locale zhCN = loc("zh", std::nullopt, "CN");
    EXPECT_EQ(resolveSupportedLocale(std::nullopt, {loc("zh", "Hant", "TW")}), zhCN);
    // An unsupported first entry does not end the search: fr_FR is passed over and zh still leads
    // to zh_CN.
    EXPECT_EQ(resolveSupportedLocale(std::nullopt, {loc("fr", std::nullopt, "FR"), loc("zh")}), zhCN);
    EXPECT_EQ(resolveSupportedLocale(std::nullopt, {loc("fr", std::nullopt, "FR")}), loc("en"));
    EXPECT_EQ(resolveSupportedLocale(loc("en"), {zhCN}), loc("en"));
    // An explicit locale that is unsupported gives English at once, even though the system list
    // offers Chinese.
    EXPECT_EQ(resolveSupportedLocale(loc("ja"), {zhCN}), loc("en"));
}
