#include "tovrin/service_settings.h"
#include "tovrin/tovrin_config_cipher.h"

#include "base/json.h"

#include <httplib.h>

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

/// The stand-in service as its own process, on a port it picks.
class StandInProcess : public testing::Test {
protected:
    void SetUp() override
    {
        process_.setProgram(QStringLiteral(TOVRIN_STAND_IN_SERVICE));
        process_.setArguments({"--port", "0"});
        // With the channels apart, error output cannot land in front of the line that is read from
        // standard output below.
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
        ASSERT_TRUE(process_.waitForStarted(10'000));
        // Output may arrive in pieces, so this waits until a whole line is buffered. A process
        // that exits early or stays silent for ten seconds fails the assertion, and the test body
        // is then skipped.
        while (!process_.canReadLine()) {
            ASSERT_TRUE(process_.waitForReadyRead(10'000)) << "no first line";
        }
        firstLine_ = QString::fromUtf8(process_.readLine()).trimmed();
        const auto match = QRegularExpression(R"(^listening on http://127\.0\.0\.1:(\d+)$)").match(firstLine_);
        ASSERT_TRUE(match.hasMatch()) << firstLine_.toStdString();
        port_ = match.captured(1).toInt();
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
        client_->set_read_timeout(10, 0);
    }

    void TearDown() override
    {
        process_.terminate();
        // When the test has already ended the process, this wait returns false because nothing is
        // running, and the kill then has nothing to act on. The exit status still tells of the
        // earlier end.
        if (!process_.waitForFinished(10'000)) {
            process_.kill();
            process_.waitForFinished();
        }
        // A process that dies from a signal counts as a crash on Unix, so the service has to
        // handle the termination request and exit by itself. Having to kill it fails here too.
        EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
    }

    httplib::Headers clientHeaders(const std::string &authorization = {}) const
    {
        httplib::Headers headers{{"X-Tovrin-Client", serviceSettings().clientToken.toStdString()}};
        // Without a sign-in the header is left out altogether rather than sent empty.
        if (!authorization.empty()) {
            headers.emplace("Authorization", authorization);
        }
        return headers;
    }

    QProcess process_;
    QString firstLine_;
    int port_ = 0;
    std::unique_ptr<httplib::Client> client_;
};

TEST_F(StandInProcess, ServesTheSealedDocumentTheApiFaultsAndARequestListWithoutSecrets)
{
    // The first built-in-like source opens, under the client's default keys,
    // to a document with an "api" list of this server's bases.
    const auto source = client_->Get("/bucket-a/config.json");
    ASSERT_TRUE(source);
    ASSERT_EQ(source->status, 200);
    const ServiceSettings &settings = serviceSettings();
    TovrinConfigCipher cipher(
        *settings.masterKeyBytes(), settings.encryptionLabel.toUtf8(), settings.macLabel.toUtf8());
    const Json document = parseJson(cipher.decrypt(QString::fromStdString(source->body)));
    ASSERT_TRUE(document["api"].is_array());
    ASSERT_FALSE(document["api"].empty());
    const std::string base = document["api"][0].get<std::string>();
    // Searching backwards from position 0 makes this a prefix test. The slash after the port keeps
    // a longer port number from matching.
    EXPECT_EQ(base.rfind("http://127.0.0.1:" + std::to_string(port_) + "/", 0), 0u) << base;
    const std::string prefix = base.substr(base.find('/', 8));

    // The seeded login answers a sign-in record.
    const std::string password = "tovrin-demo";
    const auto login = client_->Post(prefix + "/api/v1/passport/auth/login", clientHeaders(),
        R"({"email":"demo@tovrin.test","password":")" + password + R"("})", "application/json");
    ASSERT_TRUE(login);
    ASSERT_EQ(login->status, 200) << login->body;
    EXPECT_EQ(login->get_header_value("Content-Type"), "application/json");
    const Json signIn = Json::parse(login->body)["data"];
    // This value goes unchanged into the Authorization header, while the token below serves as the
    // query of the subscription address.
    const std::string authData = signIn["auth_data"].get<std::string>();
    const std::string token = signIn["token"].get<std::string>();
    ASSERT_FALSE(authData.empty());
    ASSERT_FALSE(token.empty());

    const auto user = client_->Get(prefix + "/api/v1/user/info", clientHeaders(authData));
    ASSERT_TRUE(user);
    EXPECT_EQ(Json::parse(user->body)["data"]["email"], "demo@tovrin.test");

    // Refusals: a wrong client token, an unknown sign-in.
    const auto wrongClient = client_->Get(prefix + "/api/v1/guest/comm/config", {{"X-Tovrin-Client", "nope"}});
    ASSERT_TRUE(wrongClient);
    EXPECT_EQ(wrongClient->status, 400);
    const auto unknown = client_->Get(prefix + "/api/v1/user/info", clientHeaders("Bearer unknown"));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 403);
    EXPECT_FALSE(Json::parse(unknown->body)["message"].get<std::string>().empty());

    // A fault switched on is the next answer, once.
    const auto fault = client_->Post("/_stand-in/faults",
        R"({"path": ")" + prefix
            + R"(/api/v1/user/info", "kind": "status", "status": 500, "message": "Boom", "count": 1})",
        "application/json");
    ASSERT_TRUE(fault);
    ASSERT_EQ(fault->status, 200) << fault->body;
    const auto failed = client_->Get(prefix + "/api/v1/user/info", clientHeaders(authData));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 500);
    EXPECT_EQ(Json::parse(failed->body)["message"], "Boom");
    // The fault's count of 1 was used up by the request above, so the same request succeeds again.
    const auto again = client_->Get(prefix + "/api/v1/user/info", clientHeaders(authData));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);

    // The subscription carries its usage header.
    const auto profile = client_->Get("/api/v1/client/subscribe?token=" + token);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->status, 200);
    EXPECT_NE(profile->get_header_value("subscription-userinfo").find("total="), std::string::npos);
    EXPECT_NE(profile->body.find("proxy-groups:"), std::string::npos);

    // The request list names method and path only.
    const auto requests = client_->Get("/_stand-in/requests");
    ASSERT_TRUE(requests);
    const Json list = Json::parse(requests->body)["data"];
    // A lower bound: the walk above made eight requests besides the control post.
    EXPECT_GE(list.size(), 7u);
    // The list runs from oldest to newest, so the document fetched at the start comes first.
    EXPECT_EQ(list[0]["method"], "GET");
    EXPECT_EQ(list[0]["path"], "/bucket-a/config.json");
    // The password travelled in a body, the token in a query and the other two in headers, so a
    // list that kept a query string or a header would show up here.
    for (const std::string &secret : {password, authData, token, settings.clientToken.toStdString()}) {
        EXPECT_EQ(requests->body.find(secret), std::string::npos);
    }
    // The process has to end before its output is read, or lines still to be written would be
    // missed. The set-up has already taken the first line out of the buffer.
    process_.terminate();
    ASSERT_TRUE(process_.waitForFinished(10'000));
    const QByteArray output = process_.readAllStandardOutput() + process_.readAllStandardError();
    for (const std::string &secret : {password, authData, token}) {
        EXPECT_FALSE(output.contains(QByteArray::fromStdString(secret)));
    }
}

} // namespace
} // namespace tovrin
