#include "base/url_ext.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

TEST(WebUri, AcceptsWebUrlsWithAHost)
{
    struct Case {
        const char *text;
        bool accepted;
    };
    const Case cases[] = {
        {"https://example.com/sub", true},
        {"http://example.com", true},
        {"ftp://files.example.com/a", true},
        {"HTTPS://Example.com/", true},
        {"https://me@mail.com:pw@host.example/p", true}, // bare "@" in the user name
        {"mailto:someone@example.com", false},
        {"https:///no-host", false},
        {"file:///etc/hosts", false},
        {"example.com/sub", false},
        {"", false},
        {"http://[bad", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(webUri(QString::fromLatin1(c.text)).has_value(), c.accepted) << c.text;
        EXPECT_EQ(isUrl(QString::fromLatin1(c.text)), c.accepted) << c.text;
    }
}

TEST(WebUri, BareAtInUserNameKeepsTheHostAfterTheLastAt)
{
    const auto url = webUri(QStringLiteral("https://me@mail.com:pw@host.example/p?x=1"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host(), QStringLiteral("host.example"));
    EXPECT_EQ(url->userInfo(QUrl::FullyEncoded), QStringLiteral("me%40mail.com:pw"));
    EXPECT_EQ(url->query(), QStringLiteral("x=1"));
}

TEST(ParseWithBareAtInUserInfo, NeedsAnAtInsideTheAuthority)
{
    EXPECT_FALSE(parseWithBareAtInUserInfo(QStringLiteral("no-scheme@host")));
    EXPECT_FALSE(parseWithBareAtInUserInfo(QStringLiteral("https://host/path@x")));
    EXPECT_FALSE(parseWithBareAtInUserInfo(QStringLiteral("https://@host")));
    EXPECT_TRUE(parseWithBareAtInUserInfo(QStringLiteral("https://a@b@host/")));
}

TEST(DecodeUserInfo, DecodesOrKeepsInvalidEscapes)
{
    EXPECT_EQ(decodeUserInfo(QStringLiteral("p%40ss")), QStringLiteral("p@ss"));
    EXPECT_EQ(decodeUserInfo(QStringLiteral("a+b")), QStringLiteral("a+b"));
    EXPECT_EQ(decodeUserInfo(QStringLiteral("%zz")), QStringLiteral("%zz"));
    EXPECT_EQ(decodeUserInfo(QStringLiteral("50%")), QStringLiteral("50%"));
    EXPECT_THROW((void)decodeUserInfo(QStringLiteral("%FF")), std::invalid_argument); // not UTF-8
}

TEST(DownloadTarget, MovesUserInformationIntoTheHeader)
{
    const DownloadTarget target = downloadTarget(QStringLiteral("https://user:p%40ss@example.com/sub"));
    ASSERT_EQ(target.headers.size(), 1);
    EXPECT_EQ(target.headers[0].first, "authorization");
    EXPECT_EQ(target.headers[0].second, "Basic " + QByteArray("user:p@ss").toBase64());
    EXPECT_EQ(target.uri.toString(), QStringLiteral("https://example.com/sub"));

    const DownloadTarget plain = downloadTarget(QStringLiteral("https://example.com/sub"));
    EXPECT_TRUE(plain.headers.isEmpty());
    EXPECT_EQ(plain.uri.toString(), QStringLiteral("https://example.com/sub"));
}

TEST(DownloadTarget, TextThatIsNoUrlFailsWithoutRepeatingIt)
{
    const struct {
        const char *url;
        const char *error;
    } cases[] = {
        {"http://user:secret@[bad", "not a valid URL"},
        {"https://%91@example.com/", "the user name or password is not valid UTF-8 once percent-decoded"},
        {"https://user:secret%FF@example.com/", "the user name or password is not valid UTF-8 once percent-decoded"},
    };
    for (const auto &[url, error] : cases) {
        try {
            (void)downloadTarget(QString::fromLatin1(url));
            ADD_FAILURE() << "no error for " << url;
        } catch (const UrlFormatError &thrown) {
            EXPECT_STREQ(thrown.what(), error) << url;
        }
    }
}

TEST(PercentDecode, ReadsUtf8AndRefusesBadEscapes)
{
    EXPECT_EQ(percentDecodeUtf8(QStringLiteral("%E4%B8%AD.yaml")), QStringLiteral("\u4e2d.yaml"));
    EXPECT_THROW((void)percentDecodeUtf8(QStringLiteral("%4")), InvalidPercentEncoding);
    EXPECT_THROW((void)percentDecodeUtf8(QStringLiteral("%G0")), InvalidPercentEncoding);
}

} // namespace
} // namespace tovrin
