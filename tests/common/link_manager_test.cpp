#include "common/system/link_manager.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

TEST(LinkManager, InstallConfigUrl)
{
    struct Case {
        const char *link;
        std::optional<QString> url;
    };
    const Case cases[] = {
        {"tovrin://install-config?url=%20X%20", QStringLiteral("X")},
        {"tovrin://install-config?url=https%3A%2F%2Fsub.example%2Fs%3Ftoken%3Dabc",
            QStringLiteral("https://sub.example/s?token=abc")},
        {"TOVRIN://install-config?url=https://a.example/s", QStringLiteral("https://a.example/s")},
        {"other://install-config?url=https://a.example/s", std::nullopt},
        {"javascript://install-config?url=https://a.example/s", std::nullopt},
        {"file://install-config/?url=https://a.example/s", std::nullopt},
        {"https://install-config/?url=https://a.example/s", std::nullopt},
        {"tovrin://install-config", std::nullopt},
        {"tovrin://install-config?url=", std::nullopt},
        {"tovrin://install-config?url=%20%20", std::nullopt},
        {"tovrin://install-profile?url=https://a.example/s", std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(LinkManager::installConfigUrl(QUrl(QString::fromLatin1(c.link))), c.url) << c.link;
    }
}

TEST(LinkManager, HandsOnInstallLinksAndLogsOnlySchemeAndHost)
{
    test::LogCapture log;
    AppLinkStream stream;
    LinkManager manager([&stream] { return &stream; });
    QStringList received;
    manager.initAppLinksListen([&received](const QString &url) { received << url; });

    stream.push(QUrl(
        QStringLiteral("tovrin://install-config?url=https%3A%2F%2Fuser%3Apass%40sub.example%2Fs%3Ftoken%3Dsecret")));
    stream.push(QUrl(QStringLiteral("tovrin://install-profile?url=https%3A%2F%2Fsub.example%2Fs%3Ftoken%3Dhidden")));

    EXPECT_EQ(received, QStringList{QStringLiteral("https://user:pass@sub.example/s?token=secret")});
    EXPECT_EQ(log.lines(),
        (QStringList{QStringLiteral("[APP] onAppLink: tovrin://install-config"),
            QStringLiteral("[APP] onAppLink: tovrin://install-profile")}));
}

TEST(LinkManager, IgnoresAndLogsLinksOfAnotherScheme)
{
    test::LogCapture log;
    AppLinkStream stream;
    LinkManager manager([&stream] { return &stream; });
    QStringList received;
    manager.initAppLinksListen([&received](const QString &url) { received << url; });

    stream.push(QUrl(QStringLiteral("javascript://install-config?url=https%3A%2F%2Fsub.example%2Fs")));
    stream.push(QUrl(QStringLiteral("file://install-config/?url=https%3A%2F%2Fsub.example%2Fs")));

    EXPECT_TRUE(received.isEmpty()) << received.join(' ').toStdString();
    EXPECT_EQ(log.lines(),
        (QStringList{QStringLiteral("[APP] onAppLink: javascript://install-config"),
            QStringLiteral("[APP] onAppLink: ignored, the scheme is not tovrin"),
            QStringLiteral("[APP] onAppLink: file://install-config"),
            QStringLiteral("[APP] onAppLink: ignored, the scheme is not tovrin")}));
}

TEST(LinkManager, ListeningAgainReplacesTheSubscription)
{
    AppLinkStream stream;
    LinkManager manager([&stream] { return &stream; });
    int first = 0;
    int second = 0;
    manager.initAppLinksListen([&first](const QString &) { ++first; });
    manager.initAppLinksListen([&second](const QString &) { ++second; });
    stream.push(QUrl(QStringLiteral("tovrin://install-config?url=x")));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    manager.destroy();
    EXPECT_FALSE(manager.isListening());
    stream.push(QUrl(QStringLiteral("tovrin://install-config?url=x")));
    EXPECT_EQ(second, 1);
}

} // namespace
} // namespace tovrin
