#include "stand_in_service.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <httplib.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tovrin {
namespace {

using standin::JsonValue;
using standin::StandInService;

const std::string kDataClientToken = "data-test-client";

/// A stand-in over a data folder, and a client that speaks to it as the
/// application does.
class StandInDataTest : public ::testing::Test {
protected:
    // Services started by one test share the folder and the keys, so a later one can take up an
    // earlier one's state. With `reset` it starts from nothing instead.
    [[nodiscard]] std::unique_ptr<StandInService> start(bool reset = false) const
    {
        StandInService::Options options;
        options.clientToken = kDataClientToken;
        options.keys.masterKey = std::string(32, 'k');
        options.dataDir = dataDir();
        options.resetData = reset;
        auto service = std::make_unique<StandInService>(options);
        service->start();
        return service;
    }
    [[nodiscard]] std::string dataDir() const
    {
        // The subfolder does not exist at first; the service makes it when it starts, unless a
        // test has made it already.
        return QDir(home_.path()).filePath(QStringLiteral("service")).toStdString();
    }
    [[nodiscard]] QString dataFile() const
    {
        return QString::fromStdString(dataDir()) + QStringLiteral("/stand-in-service.json");
    }

    /// The answer's status and body of one call.
    static std::pair<int, JsonValue> call(const StandInService &service, const std::string &method,
        const std::string &path, const std::string &authorization = {}, const JsonValue &body = JsonValue::object())
    {
        httplib::Client client("127.0.0.1", service.port());
        httplib::Headers headers{{"X-Tovrin-Client", kDataClientToken}};
        if (!authorization.empty()) {
            headers.emplace("Authorization", authorization);
        }
        const auto answer = method == "GET"
            ? client.Get(("/api" + path).c_str(), headers)
            : client.Post(("/api" + path).c_str(), headers, body.dump(), "application/json");
        if (!answer) {
            return {0, JsonValue()};
        }
        return {answer->status, JsonValue::parse(answer->body, nullptr, false)};
    }
    static std::string signIn(const StandInService &service, const std::string &email, const std::string &password)
    {
        const auto [status, body]
            = call(service, "POST", "/v1/passport/auth/login", {}, JsonValue{{"email", email}, {"password", password}});
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one. A failed sign-in therefore gives an empty string, which
        // callers can test for.
        EXPECT_EQ(status, 200) << body.dump();
        return status == 200 ? body["data"]["auth_data"].get<std::string>() : std::string();
    }

    // Removes the folder and the state file with the fixture, so each test begins without earlier
    // state.
    QTemporaryDir home_;
};

// A restart over the same folder keeps the sign-in, the accounts and the
// orders; the file holds neither a password nor a usable sign-in, and only
// its owner may read it.
TEST_F(StandInDataTest, ARestartKeepsSignInsAccountsAndOrders)
{
    std::string demo;
    std::string fresh;
    std::string tradeNo;
    {
        const auto service = start();
        demo = signIn(*service, StandInService::demoEmail, StandInService::demoPassword);
        const auto [registered, account] = call(*service, "POST", "/v1/passport/auth/register", {},
            JsonValue{{"email", "new@tovrin.test"}, {"password", "a-new-password"}});
        ASSERT_EQ(registered, 200) << account.dump();
        fresh = account["data"]["auth_data"].get<std::string>();
        const auto [saved, order]
            = call(*service, "POST", "/v1/user/order/save", demo, JsonValue{{"plan_id", 1}, {"period", "month_price"}});
        ASSERT_EQ(saved, 200) << order.dump();
        tradeNo = order["data"].get<std::string>();
        const auto [checkedOut, result]
            = call(*service, "POST", "/v1/user/order/checkout", demo, JsonValue{{"trade_no", tradeNo}, {"method", 1}});
        ASSERT_EQ(checkedOut, 200) << result.dump();
        // Stopped and then destroyed at the end of the block, so the file read below is no longer
        // in use and the second service has the folder to itself.
        service->stop();
    }
    QFile file(dataFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray kept = file.readAll();
    EXPECT_FALSE(kept.contains(StandInService::demoPassword));
    EXPECT_FALSE(kept.contains("a-new-password"));
    // The first seven characters are dropped so that the search is for the rest alone; a file that
    // kept the sign-in without its beginning would otherwise pass.
    EXPECT_FALSE(kept.contains(QByteArray::fromStdString(demo.substr(7)))) << "only a digest of the sign-in";
    // The mask keeps only the read and write bits of group and others; the result must be empty,
    // whatever the owner's bits are.
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
        QFile::Permissions());

    const auto again = start();
    const auto [info, user] = call(*again, "GET", "/v1/user/info", demo);
    EXPECT_EQ(info, 200) << user.dump();
    EXPECT_EQ(user["data"]["email"], StandInService::demoEmail);
    // The sign-in given at registration outlives the restart as well, and the next line shows that
    // the password can still be checked although the file does not contain it.
    EXPECT_EQ(call(*again, "GET", "/v1/user/info", fresh).first, 200);
    EXPECT_FALSE(signIn(*again, "new@tovrin.test", "a-new-password").empty());
    const auto [fetched, orders] = call(*again, "GET", "/v1/user/order/fetch", demo);
    ASSERT_EQ(fetched, 200);
    ASSERT_EQ(orders["data"].size(), 1u);
    EXPECT_EQ(orders["data"][0]["trade_no"], tradeNo);
    EXPECT_EQ(orders["data"][0]["total_amount"], 1500);
    // 1 % of 1500 is 15. It is a field of its own, and the total stays 1500 rather than 1515.
    EXPECT_EQ(orders["data"][0]["handling_amount"], 15) << "the card's 1 % kept beside the total";
    // A second order gets a trade number of its own.
    const auto [saved, order]
        = call(*again, "POST", "/v1/user/order/save", demo, JsonValue{{"plan_id", 1}, {"period", "month_price"}});
    ASSERT_EQ(saved, 200);
    // The first order was loaded from the file, so a numbering that began anew with each start
    // could repeat its number.
    EXPECT_NE(order["data"].get<std::string>(), tradeNo);
}

TEST_F(StandInDataTest, AResetForgetsEverything)
{
    std::string demo;
    {
        const auto service = start();
        demo = signIn(*service, StandInService::demoEmail, StandInService::demoPassword);
    }
    const auto afresh = start(true);
    // The old sign-in is refused, yet the demo account can sign in again: a reset brings back the
    // starting accounts, not an empty service.
    EXPECT_EQ(call(*afresh, "GET", "/v1/user/info", demo).first, 403);
    EXPECT_FALSE(signIn(*afresh, StandInService::demoEmail, StandInService::demoPassword).empty());
}

// A file that is not this service's state stops the start with a clear
// error and is left as it was.
TEST_F(StandInDataTest, AnUnreadableFileStopsTheStartAndStays)
{
    // No service has run here, so the test must make the folder before it can place a file in it.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dataDir())));
    QFile file(dataFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // This is valid JSON with text where the accounts belong, so parsing succeeds and the check of
    // the content has to refuse it.
    file.write(R"({"version": 1, "accounts": "no"})");
    // Closing writes out the buffered bytes; until then the service could find an empty file.
    file.close();
    try {
        (void)start();
        ADD_FAILURE() << "started over a broken file";
    } catch (const std::runtime_error &error) {
        // The message must name the option that clears the state, as the service does not replace
        // the file on its own.
        EXPECT_NE(std::string(error.what()).find("--reset"), std::string::npos) << error.what();
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(R"({"version": 1, "accounts": "no"})"));
}

} // namespace
} // namespace tovrin
