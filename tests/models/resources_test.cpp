/*
 * These tests pin the exact texts that the resource models build: file names, updating keys, JSON
 * dumps and error messages. They build a record by hand, call its writers and compare whole
 * strings, so a change in key order or wording fails here. The icon set tests run in the other
 * direction, feeding JSON text to parseIconSet and checking which entries survive, how missing
 * names are filled in and which inputs throw. The tests share no state and can run in any order.
 */
#include "models/clash_provider.h"
#include "models/file_info.h"
#include "models/icon_set.h"
#include "models/script.h"

#include "base/string_ext.h"
#include "base/versions.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

TEST(ClashProvider, FileNameIsTheMd5OfIdAndUrl)
{
    // The hashed text is the id, an "@" and the url, so 42 and "u" give "42@u". The label "ads"
    // plays no part, which means that renaming a provider leaves its file name alone.
    ClashProvider provider{42, QStringLiteral("ads"), QStringLiteral("u")};
    EXPECT_EQ(provider.fileName(), StringExtension::toMd5(QStringLiteral("42@u")));
    EXPECT_EQ(provider.fileName(), QStringLiteral("%1").arg(StringExtension::toMd5(QStringLiteral("42@u"))));
    // The "@" stays when the url is empty, so the hash is taken over "42@". The url also decides
    // isRemote, while updatingKey depends on the id.
    provider.url.clear();
    EXPECT_EQ(provider.fileName(), StringExtension::toMd5(QStringLiteral("42@")));
    EXPECT_FALSE(provider.isRemote());
    EXPECT_EQ(provider.updatingKey(), QStringLiteral("rule_provider_42"));
}

TEST(ClashProvider, CompiledRuleSetsAreDefinedAsMrs)
{
    struct Case {
        RuleProviderBehavior behavior;
        RuleProviderFormat format;
        bool compiled;
        const char *format_word;
    };
    // Domain and ipcidr sets in yaml or text count as compiled and are defined with the format
    // word "mrs". A set that is already mrs is not compiled but keeps the same word, and classical
    // sets keep their own format.
    const Case cases[] = {
        {RuleProviderBehavior::domain, RuleProviderFormat::yaml, true, "mrs"},
        {RuleProviderBehavior::ipcidr, RuleProviderFormat::text, true, "mrs"},
        {RuleProviderBehavior::domain, RuleProviderFormat::mrs, false, "mrs"},
        {RuleProviderBehavior::classical, RuleProviderFormat::yaml, false, "yaml"},
        {RuleProviderBehavior::classical, RuleProviderFormat::text, false, "text"},
    };
    for (const Case &c : cases) {
        ClashProvider provider{1, QStringLiteral("p"), QStringLiteral("https://x/r"), c.behavior, c.format};
        EXPECT_EQ(provider.isCompiled(), c.compiled);
        const Json definition = provider.definition(QStringLiteral("/h/providers/rules/f"));
        EXPECT_EQ(definition.dump(),
            std::string(R"({"type":"file","path":"/h/providers/rules/f","behavior":")")
                + toWord(c.behavior).toStdString() + R"(","format":")" + c.format_word + R"("})");
    }
}

TEST(Script, JsonAndKeys)
{
    // The last two arguments are milliseconds and microseconds: 0 and 12 come out as ".000012".
    // The written time has six fraction digits and no zone suffix.
    const Script script{7, QStringLiteral("rewrite"), DateTime::local(2026, 1, 31, 8, 5, 9, 0, 12), std::nullopt, 3};
    EXPECT_EQ(script.toJson().dump(),
        R"({"id":7,"label":"rewrite","lastUpdateTime":"2026-01-31T08:05:09.000012","url":null,"order":3})");
    EXPECT_EQ(script.updatingKey(), QStringLiteral("script_7"));
    EXPECT_TRUE(script.toString().startsWith(QStringLiteral("Script(id: 7, label: rewrite, ")));
}

TEST(IconSet, CoverAndKeys)
{
    IconSet set{5, QStringLiteral("s"), QStringLiteral("https://x/set.json")};
    // With no icons, cover must not index the empty list; it gives an empty text. Once there are
    // icons, the first one supplies the cover.
    EXPECT_EQ(set.cover(), QString());
    set.icons = {{QStringLiteral("a"), QStringLiteral("https://x/a.png")},
        {QStringLiteral("b"), QStringLiteral("https://x/b.png")}};
    EXPECT_EQ(set.cover(), QStringLiteral("https://x/a.png"));
    EXPECT_EQ(set.updatingKey(), QStringLiteral("icon_set_5"));
    EXPECT_EQ(set.icons[0].toString(), QStringLiteral("IconSetIcon(name: a, url: https://x/a.png)"));
}

TEST(IconSetIcon, JsonNeedsBothTexts)
{
    const IconSetIcon icon{QStringLiteral("a"), QStringLiteral("https://x/a.png")};
    EXPECT_EQ(IconSetIcon::fromJson(icon.toJson()), icon);
    // A missing url and a name of the wrong type both throw, unlike parseIconSet, which skips or
    // repairs such entries.
    EXPECT_THROW(IconSetIcon::fromJson(Json::parse(R"({"name": "a"})")), std::exception);
    EXPECT_THROW(IconSetIcon::fromJson(Json::parse(R"({"name": 1, "url": "u"})")), std::exception);
}

TEST(ParseIconSet, KeepsUsableIconsOnce)
{
    // Names are trimmed, and a url seen before is dropped, so "again" loses to "Japan". A missing
    // or blank name falls back to the last path segment, percent-decoded: "us%20a.png" gives "us
    // a.png", and "dir/" gives "dir". With no path the name stays empty. Entries that are not
    // objects, have a non-text url, use ftp or lack a host are skipped, and the scheme check
    // ignores case.
    const ParsedIconSet parsed = parseIconSet(QStringLiteral(R"({
        "name": "  Flags  ",
        "icons": [
            {"name": " Japan ", "url": "https://cdn.example/jp.png"},
            {"name": "again", "url": "https://cdn.example/jp.png"},
            {"name": "ftp", "url": "ftp://cdn.example/x.png"},
            {"url": "HTTPS://cdn.example/flags/us%20a.png"},
            {"name": "  ", "url": "https://cdn.example/dir/"},
            {"url": "https://cdn.example"},
            {"url": 5},
            "not an object",
            {"name": "no host", "url": "https:///x.png"}
        ]})"));
    EXPECT_EQ(parsed.name, QStringLiteral("Flags"));
    const QList<IconSetIcon> expected{
        {QStringLiteral("Japan"), QStringLiteral("https://cdn.example/jp.png")},
        {QStringLiteral("us a.png"), QStringLiteral("HTTPS://cdn.example/flags/us%20a.png")},
        {QStringLiteral("dir"), QStringLiteral("https://cdn.example/dir/")},
        {QString(), QStringLiteral("https://cdn.example")},
    };
    EXPECT_EQ(parsed.icons, expected);
}

TEST(ParseIconSet, ExactErrors)
{
    struct Case {
        const char *text;
        const char *message; // nullptr: the JSON decoder's own message
    };
    const Case cases[] = {
        {"[]", "Not an icon set"},
        {R"({"icons": {}})", "Not an icon set"},
        {R"({"name": "x"})", "Not an icon set"},
        {R"({"icons": []})", "An icon set without icons"},
        {R"({"icons": [{"url": "ftp://a/b"}, {"url": "https://a/b"}, {"url": "https://a/b"}]})", nullptr},
        {"{not json", nullptr},
    };
    for (const Case &c : cases) {
        // This row is not an error case: its ftp entry is skipped and the repeated https url
        // counts once, so one of three icons is left. The prefix test separates it from the other
        // row without a message, which must throw.
        if (c.message == nullptr && QByteArray(c.text).startsWith("{\"icons\"")) {
            EXPECT_EQ(parseIconSet(QString::fromUtf8(c.text)).icons.size(), 1);
            continue;
        }
        try {
            (void)parseIconSet(QString::fromUtf8(c.text));
            // Reached when parsing returned normally, which would otherwise let the row pass
            // unnoticed.
            ADD_FAILURE() << c.text;
        } catch (const FormatError &error) {
            if (c.message) {
                EXPECT_STREQ(error.what(), c.message) << c.text;
            }
        }
    }
    // A name that is not text reads as empty instead of rejecting the whole set.
    EXPECT_EQ(parseIconSet(QStringLiteral(R"({"icons": [{"url": "https://a/i.png"}], "name": 3})")).name, QString());
}

TEST(FileInfo, TextForm)
{
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((FileInfo{12, std::nullopt}).toString(), QStringLiteral("FileInfo(size: 12, lastModified: null)"));
}

} // namespace
} // namespace tovrin
