#include "base/string_ext.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace tovrin;

TEST(GenerateRandomSecret, LengthAndAlphabet)
{
    for (int length : {0, 8, 16, 32}) {
        const QString secret = generateRandomSecret(length);
        EXPECT_EQ(secret.size(), length);
        for (QChar c : secret) {
            EXPECT_TRUE((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'));
        }
    }
    EXPECT_NE(generateRandomSecret(32), generateRandomSecret(32));
}

TEST(GenerateRandomSecret, UsesAllSixtyTwoCharacters)
{
    QSet<QChar> seen;
    const QString secret = generateRandomSecret(5000);
    for (QChar c : secret) {
        seen.insert(c);
    }
    EXPECT_EQ(seen.size(), 62);
}

TEST(StringExtension, IsShareLink)
{
    const std::pair<const char *, bool> cases[] = {
        {"vless://abc@host:443", true},
        {"VMess://eyJ2IjoyfQ==", true},
        {"hysteria2+realm://x", true},
        {"ss://x", true},
        {"mierus://x", true},
        {"://vless", false},
        {"vless://", false},
        {"vless://a\nvless://b", false},
        {"https://example.com/sub", false},
        {"vless:/x", false},
        {"", false},
    };
    for (const auto &[text, want] : cases) {
        EXPECT_EQ(StringExtension::isShareLink(QString::fromUtf8(text)), want) << text;
    }
}

TEST(StringExtension, TakeCountsCodeUnits)
{
    EXPECT_EQ(StringExtension::take(QStringLiteral("abcdef"), 3), "abc");
    EXPECT_EQ(StringExtension::take(QStringLiteral("ab"), 3), "ab");
    EXPECT_EQ(StringExtension::take(QString::fromUtf8("😀x"), 1).size(), 1);
}

TEST(StringExtension, ToMd5)
{
    EXPECT_EQ(StringExtension::toMd5(QString()), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(StringExtension::toMd5(QStringLiteral("abc")), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(StringExtension::toMd5(QString::fromUtf8("é")), "66ddcd97cfdeabb2f6fb8a999b4bc76f" /* UTF-8 C3 A9 */);
}

TEST(StringNullExt, TakeFirstValid)
{
    using O = std::optional<QString>;
    EXPECT_EQ(StringNullExt::takeFirstValid(O(" a "), {O("b")}), "a");
    EXPECT_EQ(StringNullExt::takeFirstValid(O("  "), {std::nullopt, O(" "), O(" c ")}), "c");
    EXPECT_EQ(StringNullExt::takeFirstValid(std::nullopt, {}), "");
}

TEST(UniqueLabelFor, Table)
{
    const QString long64 = QString(64, u'x');
    struct Case {
        QString label;
        QString fallback;
        QSet<QString> taken;
        QString want;
    };
    const Case cases[] = {
        {"Home", "Sub", {}, "Home"},
        {" Home ", "Sub", {}, "Home"},
        {"Home", "Sub", {"Home"}, "Home(1)"},
        {"Home", "Sub", {"Home", "Home(1)", "Home(2)"}, "Home(3)"},
        {"Work (2)", "Sub", {"Work (2)"}, "Work (3)"},
        {"A(9)", "Sub", {"A(9)"}, "A(10)"},
        {"  ", "Sub", {}, "Sub"},
        {"", "Sub", {"Sub"}, "Sub(1)"},
        {long64, "Sub", {long64}, long64.left(61) + "(1)"},
        {long64 + "yyy", "Sub", {}, long64},
        {"x(1234567890)", "Sub", {"x(1234567890)"}, "x(1234567890)(1)"},
    };
    for (const auto &c : cases) {
        const QString got = uniqueLabelFor(c.label, c.fallback, [&c](const QString &l) { return c.taken.contains(l); });
        EXPECT_EQ(got, c.want) << c.label.toStdString();
        EXPECT_LE(got.size(), 64);
    }
}

TEST(PackageInfoExtension, UserAgent)
{
    EXPECT_EQ(PackageInfoExtension::ua(QStringLiteral("1.4.0")), "TovrinVPN/v1.4.0 clash-verge Platform/macos");
}
