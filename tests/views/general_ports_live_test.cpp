// The port form against a running stand-in core: the ports it stores reach
// the core through the real actions and the core manager, so the proxy
// moves to the new mixed port and the old one is let go.

#include "core_live_fixture.h"

#include "views/general/port_form_state.h"

namespace tovrin {
namespace {

using namespace std::chrono_literals;
using test::connectThrough;
using test::connectTo;

class GeneralPortsLiveTest : public test::CoreLiveFixture { };

TEST_F(GeneralPortsLiveTest, SavedPortsMoveTheProxyToTheNewMixedPortAndReachTheCore)
{
    const int oldMixed = ports[0];
    const int newMixed = ports[1];
    test::LocalHttpServer target([](const test::SeenRequest &) { return test::CannedReply{}; });
    ASSERT_EQ(connectThrough(oldMixed, target.port()).left(12), "HTTP/1.1 200");

    PortFormState form;
    form.setContainer(container_.get());
    QSignalSpy done(&form, &PortFormState::done);
    for (int field = 0; field < 5; ++field) {
        form.setText(field, QString::number(ports[field + 1]));
    }
    ASSERT_TRUE(form.issues().isEmpty());
    test::runTask(form.update(), 15s);
    ASSERT_EQ(done.count(), 1) << notices->noticeTexts().join(u'\n').toStdString();

    QByteArray answered;
    EXPECT_TRUE(test::waitLong([&] {
        answered = connectThrough(newMixed, target.port());
        return answered.startsWith("HTTP/1.1 200");
    })) << "answered \""
        << answered.toStdString() << "\"; shown: " << global_.shownTexts().join(u'\n').toStdString()
        << "; core: " << coreLog.lines.join(u'\n').toStdString();
    EXPECT_EQ(connectTo(oldMixed), QAbstractSocket::ConnectionRefusedError);

    // The live update hands the core the new mixed port (its request log
    // says so), and the next setup the settings over the profile with all
    // five.
    const QList<QJsonObject> updates = logged(QStringLiteral("updateConfig"));
    ASSERT_FALSE(updates.isEmpty());
    EXPECT_EQ(updates.last().value(QStringLiteral("arguments")).toObject().value(QStringLiteral("mixed-port")).toInt(),
        newMixed);
    const char *keys[] = {"mixed-port", "port", "socks-port", "redir-port", "tproxy-port"};
    const auto overlayLines = [this] {
        QString overlay;
        for (const auto &[method, arguments] : service_->handed) {
            if (method == CoreMethod::setupConfig && arguments.contains("base")) {
                overlay = arguments["base"].value("overlay", Json("")).get<QString>();
            }
        }
        return overlay.split(u'\n');
    };
    EXPECT_TRUE(test::waitLong([&] {
        return overlayLines().contains(QStringLiteral("tproxy-port: %1").arg(ports[5]));
    })) << overlayLines().join(u'\n').toStdString();
    const QStringList lines = overlayLines();
    for (int field = 0; field < 5; ++field) {
        EXPECT_TRUE(lines.contains(QStringLiteral("%1: %2").arg(QLatin1String(keys[field])).arg(ports[field + 1])))
            << keys[field];
    }
}

} // namespace
} // namespace tovrin
