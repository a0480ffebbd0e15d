#include "base/common_print.h"
#include "base/secret_text.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

TEST(NamesSecret, AKeyNamesASecretWhenItHoldsAWordOfTheTable)
{
    const struct {
        const char *key;
        bool secret;
    } cases[] = {
        // the proxy keys that carry secrets
        {"uuid", true},
        {"password", true},
        {"private-key", true},
        {"pre-shared-key", true},
        {"psk", true},
        {"auth-str", true},
        {"obfs-password", true},
        {"auth", true},
        {"token", true},
        {"secret", true},
        // query keys, without case
        {"access_token", true},
        {"apiKey", true},
        {"Sign", true},
        {"signature", true},
        {"X-Auth", true},
        {"UUID", true},
        // share-link and obfuscation keys, and the headers that carry logins
        {"obfs", true},
        {"OBFS", true},
        {"protocol-param", true},
        {"pass", true},
        {"passwd", true},
        {"obfs-passwd", true},
        {"Cookie", true},
        {"Set-Cookie", true},
        {"Authorization", true},
        {"Proxy-Authorization", true},
        // pass phrases, short forms and the keys of logged-in sessions
        {"passphrase", true},
        {"pwd", true},
        {"login_pwd", true},
        {"pw", true},
        {"sessionid", true},
        {"SESSIONID", true},
        {"sid", true},
        {"jwt", true},
        {"t", true},
        // not secrets
        {"bypass", false},
        {"width", false},
        {"sidebar", false},
        {"side", false},
        {"at", false},
        {"id", false},
        {"pwm", false},
        {"passive", false},
        {"obfs-opts", false},
        {"protocol", false},
        {"server", false},
        {"port", false},
        {"cipher", false},
        {"flag", false},
        {"sni", false},
        {"", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(namesSecret(QString::fromLatin1(c.key)), c.secret) << c.key;
    }
}

TEST(MaskedSecretText, MasksUserInformationAndSecretQueryValuesOfEveryUrl)
{
    const struct {
        const char *text;
        const char *masked;
    } cases[] = {
        {"https://user:pw@sub.example/s?token=abc&flag=meta", "https://***@sub.example/s?token=***&flag=meta"},
        {"https://sub.example/s?Access_Token=abc&KEY=k&sign=s&uuid=u&x=1",
            "https://sub.example/s?Access_Token=***&KEY=***&sign=***&uuid=***&x=1"},
        {"https://a@b@sub.example:8443/", "https://***@sub.example:8443/"},
        {"https://sub.example/login#access_token=abc&state=1", "https://sub.example/login#access_token=***&state=1"},
        {"https://sub.example/a?password=p#token=t", "https://sub.example/a?password=***#token=***"},
        {"trojan://secret-pw@1.2.3.4:443?sni=x#name", "trojan://***@1.2.3.4:443?sni=x#name"},
        {"ss://YWVzOnB3@host:8388#tag", "ss://***@host:8388#tag"},
        // share links whose body carries the uuid or password
        {"vmess://eyJhZGQiOiIxLjIuMy40IiwiaWQiOiJ1dWlkIn0=", "vmess://***"},
        {"VMESS://eyJpZCI6InUifQ#name=a", "VMESS://***#name=a"},
        {"ssr://MS4yLjMuNDo4Mzg4Om9yaWdpbjphZXMtMjU2LWNmYjpwbGFpbjpjR0Z6Y3cv", "ssr://***"},
        {"ss://YWVzLTI1Ni1nY206cHdAaG9zdDo4Mzg4#tag", "ss://***#tag"},
        // tokens in the path after a word naming them
        {"https://sub.example/link/0123456789abcdef?flag=meta", "https://sub.example/link/***?flag=meta"},
        {"https://sub.example/api/v1/client/subscribe/0123456789abcdef",
            "https://sub.example/api/v1/client/subscribe/***"},
        {"https://sub.example/Sub/abcdefgh/profile.yaml", "https://sub.example/Sub/***/profile.yaml"},
        {"https://sub.example/token/abcdefgh#x", "https://sub.example/token/***#x"},
        {"https://sub.example/subscription/a1b2c3d4e5", "https://sub.example/subscription/***"},
        // inside other text: record forms, JSON, sentences
        {"Profile(url: https://u:p@h/?token=t, label: x)", "Profile(url: https://***@h/?token=***, label: x)"},
        {"Profile(url: https://h/?token=t)", "Profile(url: https://h/?token=***)"},
        {"{\"url\":\"https://h/?key=k\"}", "{\"url\":\"https://h/?key=***\"}"},
        {"failed for https://u:p@h/x. Retrying", "failed for https://***@h/x. Retrying"},
        {"two: http://a:b@h1 and https://h2/?auth=c", "two: http://***@h1 and https://h2/?auth=***"},
        // nothing to mask
        {"https://sub.example/s?flag=meta", "https://sub.example/s?flag=meta"},
        {"https://sub.example/s?token=", "https://sub.example/s?token="},
        {"https://sub.example/link/short", "https://sub.example/link/short"},
        {"https://sub.example/links/0123456789abcdef", "https://sub.example/links/0123456789abcdef"},
        {"https://sub.example/subscribe", "https://sub.example/subscribe"},
        {"vmess://", "vmess://"},
        {"plain text: no address", "plain text: no address"},
        {"a :// b", "a :// b"},
        {"", ""},
    };
    for (const auto &c : cases) {
        const QString masked = maskedSecretText(QString::fromUtf8(c.text));
        EXPECT_EQ(masked, QString::fromUtf8(c.masked)) << c.text;
        EXPECT_EQ(maskedSecretText(masked), masked) << "masking twice changes nothing";
    }
}

TEST(MaskedSecrets, MasksSecretKeysAtAnyDepthAndUrlsInEveryText)
{
    const Json proxy = {
        {"name", "p"},
        {"type", "vless"},
        {"server", "1.2.3.4"},
        {"uuid", "fixture-uuid"},
        {"password", "fixture-password"},
        {"private-key", "fixture-private-key"},
        {"pre-shared-key", "fixture-psk-long"},
        {"psk", "fixture-psk"},
        {"auth-str", "fixture-auth-str"},
        {"obfs-password", "fixture-obfs"},
        {"auth", "fixture-auth"},
        {"obfs", "fixture-obfs-word"},
        {"protocol", "auth_aes128_md5"},
        {"protocol-param", "1:fixture-protocol-param"},
        {"pass", "fixture-pass"},
        {"passwd", "fixture-passwd"},
        {"sub", "vmess://fixture-vmess-body"},
        {"token", "fixture-token"},
        {"secret", ""},
        {"plugin-opts", {{"mode", "websocket"}, {"password", "fixture-plugin"}}},
        {"ws-opts",
            {{"path", "/ws"},
                {"headers",
                    {{"Host", "h"}, {"Authorization", "Bearer fixture-header"}, {"Cookie", "sid=fixture-cookie"}}}}},
        {"reality-opts", {{"public-key", "fixture-public"}, {"short-id", "0a"}}},
        {"peers", Json::array({{{"public-key", "fixture-peer"}, {"allowed-ips", {"0.0.0.0/0"}}}})},
        {"provider", "https://u:fixture-url-pw@sub.example/p?token=fixture-url-token"},
        {"authentication", {"user:fixture-credential", "bare"}},
    };
    const Json masked = maskedSecrets(Json{{"proxies", Json::array({proxy})}});
    const QString text = toJsonText(masked);
    EXPECT_FALSE(text.contains(u"fixture-")) << text.toStdString();
    const Json &out = masked["proxies"][0];
    EXPECT_EQ(out["server"], "1.2.3.4");
    EXPECT_EQ(out["uuid"], "***");
    EXPECT_EQ(out["protocol"], "auth_aes128_md5");
    EXPECT_EQ(out["sub"], "vmess://***");
    EXPECT_EQ(out["secret"], "") << "an empty secret shows that it is empty";
    EXPECT_EQ(out["plugin-opts"]["mode"], "websocket");
    EXPECT_EQ(out["ws-opts"]["headers"]["Host"], "h");
    EXPECT_EQ(out["reality-opts"]["short-id"], "0a");
    EXPECT_EQ(out["peers"][0]["allowed-ips"], Json({"0.0.0.0/0"}));
    EXPECT_EQ(out["provider"], "https://***@sub.example/p?token=***");
    EXPECT_EQ(out["authentication"], Json({"user:***", "***"}));
    EXPECT_EQ(maskedJsonText(Json{{"proxies", Json::array({proxy})}}), text);
}

TEST(MaskedLogText, MasksTheValuesOfSecretKeysAsProgramsAndJsonWriteThem)
{
    const struct {
        const char *text;
        const char *masked;
    } cases[] = {
        {"level=error msg=dial password: fixture-pw", "level=error msg=dial password: ***"},
        {"{\"password\":\"fixture-pw\",\"server\":\"h\"}", "{\"password\":\"***\",\"server\":\"h\"}"},
        {"{'secret': 'fixture secret', 'port': 1}", "{'secret': '***', 'port': 1}"},
        {"uuid=fixture-uuid&x=1", "uuid=***&x=1"},
        {"obfs: fixture-obfs, port: 443", "obfs: ***, port: 443"},
        {"pass = fixture-pass; passwd=fixture-passwd", "pass = ***; passwd=***"},
        {"protocol-param: 1:fixture-param\nnext", "protocol-param: ***\nnext"},
        {"Authorization: Bearer fixture-bearer\nHost: h", "Authorization: ***\nHost: h"},
        {"Cookie: sid=fixture-sid; theme=dark\r\n", "Cookie: ***\r\n"},
        {"fetch https://u:p@h/link/0123456789abcdef failed: token=fixture-t",
            "fetch https://***@h/link/*** failed: token=***"},
        // nothing to mask
        {"at 12:30:00 server: h", "at 12:30:00 server: h"},
        {"bypass: lan, protocol: ssr", "bypass: lan, protocol: ssr"},
        {"password: ***", "password: ***"},
        {"token: ", "token: "},
        {"\"token\"", "\"token\""},
        {"", ""},
    };
    for (const auto &c : cases) {
        const QString masked = maskedLogText(QString::fromUtf8(c.text));
        EXPECT_EQ(masked, QString::fromUtf8(c.masked)) << c.text;
        EXPECT_EQ(maskedLogText(masked), masked) << "masking twice changes nothing";
    }
}

TEST(MaskedLogText, MasksTokensAndLinksWhereverALogLineWritesThem)
{
    const struct {
        const char *text;
        const char *masked;
    } cases[] = {
        // token paths without a scheme and host
        {"GET /sub/0123456789abcdef0123456789abcdef HTTP/1.1", "GET /sub/*** HTTP/1.1"},
        {"path=/sub/0123456789abcdef0123456789abcdef", "path=/sub/***"},
        {"GET /api?t=0123456789abcdef0123456789abcdef&flag=meta HTTP/1.1", "GET /api?t=***&flag=meta HTTP/1.1"},
        // tokens under other path words
        {"https://sub.example/s/0123456789abcdef0123456789abcdef", "https://sub.example/s/***"},
        {"https://sub.example/api/0123456789abcdef0123456789abcdef/clash", "https://sub.example/api/***/clash"},
        {"https://sub.example/api?t=0123456789abcdef0123456789abcdef&flag=meta",
            "https://sub.example/api?t=***&flag=meta"},
        // share links right after a digit, a dot or a dash, after a space,
        // JSON-escaped, and with a "/" in the password
        {"1.vmess://eyJhZGQiOiIxLjIuMy40IiwiaWQiOiJ1dWlkIn0=", "1.vmess://***"},
        {"links: a.vmess://eyJpZCI6InUifQ -ss://YWVzLTI1Ni1nY206cHdAaG9zdDo4Mzg4 2trojan://pw@h:443",
            "links: a.vmess://*** -ss://*** 2trojan://***@h:443"},
        {"vmess:// eyJhZGQiOiIxLjIuMy40IiwiaWQiOiJ1dWlkIn0=", "vmess:// ***"},
        {R"({"link":"vmess:\/\/eyJhZGQiOiIxLjIuMy40In0="})", R"({"link":"vmess:\/\/***"})"},
        {R"({"url":"https:\/\/u:p@h\/sub\/0123456789abcdef"})", R"({"url":"https:\/\/***@h\/sub\/***"})"},
        {"trojan://pa/ss@host:443?sni=x#name", "trojan://***@host:443?sni=x#name"},
        // the user id of VMess and VLESS
        {R"({"v":"2","add":"1.2.3.4","id":"b831381d-6324-4d53-ad4f-8cda48b30811","aid":"0"})",
            R"({"v":"2","add":"1.2.3.4","id":"***","aid":"0"})"},
        {"vless id: B831381D-6324-4D53-AD4F-8CDA48B30811", "vless id: ***"},
        // more key words, options and bare credentials
        {"passphrase=fixture-pp", "passphrase=***"},
        {"pwd=fixture-pwd pw=fixture-pw", "pwd=*** pw=***"},
        {"core --password fixture-pw --port 7890", "core --password *** --port 7890"},
        {"core --pw 'fixture pw' -d", "core --pw '***' -d"},
        {"retry with Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln", "retry with Bearer ***"},
        {"sessionid=fixture-session; sid=fixture-sid jwt=fixture.jwt.value", "sessionid=***; sid=*** jwt=***"},
    };
    for (const auto &c : cases) {
        const QString masked = maskedLogText(QString::fromUtf8(c.text));
        EXPECT_EQ(masked, QString::fromUtf8(c.masked)) << c.text;
        EXPECT_EQ(maskedLogText(masked), masked) << "masking twice changes nothing";
    }
}

TEST(MaskedLogText, LeavesWhatOnlyLooksLikeASecret)
{
    for (const char *text : {
             "bypass: lan, width=1280, passive=true",
             "sidebar=open tid=3 at=5 valid=1 uid=1000",
             R"({"id": 42, "name": "node"})",
             R"({"id":"node-1","type":"vless"})",
             "id: b831381d-6324-4d53-ad4f",
             "GET /subscribe HTTP/1.1",
             "GET /s/download HTTP/1.1",
             "GET /api/v1/clash HTTP/1.1",
             "https://example.com/s/download-page",
             "https://cdn.example/icons/0123456789abcdef0123.png",
             "https://mastodon.example/@tovrin",
             "the Bearer realm is set; Bearer authentication failed",
             "--width 100 --passive on",
             "HTTP/1.1 200 OK in 1.5 s",
             "see https:// https://sub.example/s?flag=meta",
             "copied /home/user/profiles/1234.yaml",
         }) {
        EXPECT_EQ(maskedLogText(QString::fromUtf8(text)), QString::fromUtf8(text));
    }
}

TEST(MaskedSecrets, MasksAUuidUnderIdOnly)
{
    const Json tree = {
        {"proxies",
            Json::array({{{"name", "a"}, {"id", "b831381d-6324-4d53-ad4f-8cda48b30811"}},
                {{"name", "b"}, {"id", "node-1"}}, {{"name", "c"}, {"id", 3}}})},
    };
    const Json masked = maskedSecrets(tree);
    EXPECT_EQ(masked["proxies"][0]["id"], "***");
    EXPECT_EQ(masked["proxies"][1]["id"], "node-1");
    EXPECT_EQ(masked["proxies"][2]["id"], 3);
}

TEST(MaskedSecretText, EveryLogLineIsMasked)
{
    test::LogCapture capture;
    commonPrint.log(QStringLiteral("download https://u:fixture-pw@sub.example/s?token=fixture-token failed"));
    // The core's own output, quoting its configuration.
    commonPrint.log(QStringLiteral("proxy p: password: fixture-pw\nAuthorization: Basic fixture-basic"));
    EXPECT_EQ(capture.entries(),
        (QStringList{"[APP] download https://***@sub.example/s?token=*** failed",
            "[APP] proxy p: password: ***\nAuthorization: ***"}));
}

} // namespace
} // namespace tovrin
