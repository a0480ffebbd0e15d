// The general page's switches against a running stand-in core: what the
// rows write reaches the core through the real actions and the core
// manager, and no secret reaches the core's request log in the clear.

#include "core_live_fixture.h"

#include "views/general/general_view_state.h"

#include <QJsonValue>

namespace tovrin {
namespace {

using namespace std::chrono_literals;
using test::connectThrough;

// Adds a reader for the raw request log to the live fixture. Both tests write through a
// GeneralViewState bound to container_, wait until the core shows the effect, and search the log
// last: before that, a search could pass simply because nothing had arrived.
class GeneralViewLiveTest : public test::CoreLiveFixture {
protected:
    [[nodiscard]] QByteArray requestLogBytes() const
    {
        // A log that cannot be opened reads as empty, and an empty log holds no password, so the
        // tests need other proof that the core was reached.
        QFile file(requestLog());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(GeneralViewLiveTest, AuthenticationMakesTheMixedPortAskForTheMadeCredentials)
{
    test::LocalHttpServer target([](const test::SeenRequest &) { return test::CannedReply{}; });
    // The port tunnels without credentials at first, so the later 407 is the switch's doing.
    // Twelve characters cover the protocol and the status and leave the reason phrase out.
    ASSERT_EQ(connectThrough(ports[0], target.port()).left(12), "HTTP/1.1 200");

    GeneralViewState page;
    page.setContainer(container_.get());
    ASSERT_NE(page.authentication(), nullptr);
    page.authentication()->write(true);
    const AuthenticationProps made = container_->read(networkSettingProvider).authentication;
    ASSERT_TRUE(made.enable);
    ASSERT_EQ(made.username.size(), 8);
    ASSERT_EQ(made.password.size(), 16);

    EXPECT_TRUE(test::waitLong([&] { return connectThrough(ports[0], target.port()).startsWith("HTTP/1.1 407"); }))
        << global_.shownTexts().join(u'\n').toStdString();
    EXPECT_EQ(connectThrough(ports[0], target.port(), (made.username + u':' + made.password).toUtf8()).left(12),
        "HTTP/1.1 200");
    // The right name with a wrong password shows that the port compares the password too.
    EXPECT_EQ(connectThrough(ports[0], target.port(), (made.username + QStringLiteral(":wrong")).toUtf8()).left(12),
        "HTTP/1.1 407");
    EXPECT_FALSE(requestLogBytes().contains(made.password.toUtf8()));
}

TEST_F(GeneralViewLiveTest, AllowLanIpv6AndTheLogLevelReachTheCoreAndTheSecretsStayBlanked)
{
    GeneralViewState page;
    page.setContainer(container_.get());
    page.allowLan()->write(true);
    page.ipv6()->write(true);
    page.logLevel()->write(static_cast<int>(LogLevel::debug));
    page.externalController()->write(true);
    page.authentication()->write(true);
    const QString secret = container_->read(patchClashConfigProvider).secret;
    const QString password = container_->read(networkSettingProvider).authentication.password;
    ASSERT_EQ(secret.size(), 32);

    // Several writes can lead to several updates, so the newest one is taken; before the first,
    // the result is an empty object.
    const auto lastUpdate = [this] {
        const QList<QJsonObject> updates = logged(QStringLiteral("updateConfig"));
        return updates.isEmpty() ? QJsonObject() : updates.last().value(QStringLiteral("arguments")).toObject();
    };
    // One update must carry the four settings together. Here authentication needs only to be
    // present; its blanked value is checked below.
    EXPECT_TRUE(test::waitLong([&] {
        const QJsonObject update = lastUpdate();
        return update.value(QStringLiteral("allow-lan")).toBool() && update.value(QStringLiteral("ipv6")).toBool()
            && update.value(QStringLiteral("log-level")).toString() == u"debug"
            && update.value(QStringLiteral("authentication")) != QJsonValue(QJsonValue::Undefined);
    })) << QJsonDocument(lastUpdate()).toJson().toStdString();
    const QJsonObject update = lastUpdate();
    EXPECT_EQ(update.value(QStringLiteral("authentication")).toString(), u"***");
    EXPECT_EQ(update.value(QStringLiteral("secret")).toString(), u"***");
    const QByteArray log = requestLogBytes();
    EXPECT_FALSE(log.contains(secret.toUtf8()));
    EXPECT_FALSE(log.contains(password.toUtf8()));
}

} // namespace
} // namespace tovrin
