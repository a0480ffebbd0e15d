/*
 * Checks that a service's registration settings, changed over HTTP or in process, decide what the
 * API client reads back and which registrations go through. The fixture runs the shared set-up,
 * points the config at the service's "/edge-a" base and then builds the client from that config.
 * One test posts settings to a control path and reads them through the client; the other sets them
 * directly and registers a new address per table row. Refusals are turned into text so that a row
 * can compare them with "ok".
 */
#include "service_fixture.h"

#include "support/run_task.h"
#include "tovrin/tovrin_api.h"

#include <httplib.h>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using test::runTask;

/// The stand-in's registration settings, set in process or over HTTP, and
/// the registrations they allow.
class StandInGuestTest : public test::ServiceFixture {
public:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        runTask(config_->init());
        runTask(config_->setActiveApi(origin() + "/edge-a"));
        api_ = std::make_unique<TovrinApi>(*config_);
        api_->httpClient().setLimits(std::chrono::seconds(5), std::chrono::seconds(5));
    }
    void TearDown() override
    {
        // The client was built from *config_, so it is released before the base fixture tears
        // down, the reverse of the set-up order.
        api_.reset();
        ServiceFixture::TearDown();
    }

    /// "ok", or the service's refusal.
    QString registered(const QString &email, const QString &code, const QString &invite)
    {
        try {
            const AuthData record = runTask(api_->registerAccount(email, code, invite, QStringLiteral("long-enough")));
            // A record without auth data gives "empty", which no row expects, so an accepted
            // registration that signs nobody in still fails.
            return record.authData.isEmpty() ? QStringLiteral("empty") : QStringLiteral("ok");
        } catch (const TovrinApiException &error) {
            return error.message();
        }
    }

    std::unique_ptr<TovrinApi> api_;
};

TEST_F(StandInGuestTest, SettingsOverHttpReachTheGuestConfig)
{
    httplib::Client control("127.0.0.1", service_->port());
    // One flag is sent as a boolean and the other as the number 1; the client has to read both as
    // true.
    const auto set = control.Post("/_stand-in/guest",
        R"({"is_email_verify": true, "is_invite_force": 1, "email_whitelist_suffix": ["tovrin.test"], "tos_url": ""})",
        "application/json");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->status, 200);
    const GuestConfig guest = runTask(api_->getGuestConfig());
    EXPECT_TRUE(guest.isEmailVerify);
    EXPECT_TRUE(guest.isInviteForce);
    EXPECT_EQ(guest.emailWhitelistSuffix, QStringList{QStringLiteral("tovrin.test")});
    EXPECT_TRUE(guest.tosUrl.value_or(QString()).isEmpty());

    const auto refused = control.Post("/_stand-in/guest", R"({"is_recaptcha": 1})", "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    // The flag still comes from the first post, so a refused patch must neither clear nor reset
    // what was set before.
    EXPECT_TRUE(runTask(api_->getGuestConfig()).isInviteForce) << "a refused patch changes nothing";
}

TEST_F(StandInGuestTest, RegistrationUnderEachCombination)
{
    const std::string invite = service_->inviteCodesOf(standin::StandInService::demoEmail).at(0);
    const QString known = QString::fromStdString(invite);
    // With both settings off, a wrong code and an unknown invite are ignored. The known invite is
    // used in two rows, so it must survive a first registration.
    const struct {
        bool verify;
        bool force;
        const char *code;
        QString inviteCode;
        const char *outcome;
    } cases[] = {
        {false, false, "", {}, "ok"},
        {false, false, "000000", QStringLiteral("UNKNOWN"), "ok"},
        {true, false, "000000", {}, "Incorrect email verification code"},
        {true, false, "", {}, "Incorrect email verification code"},
        {true, false, "246810", {}, "ok"},
        {false, true, "", {}, "Invalid invite code"},
        {false, true, "", QStringLiteral("UNKNOWN"), "Invalid invite code"},
        {false, true, "", known, "ok"},
        {true, true, "246810", QStringLiteral("UNKNOWN"), "Invalid invite code"},
        {true, true, "246810", known, "ok"},
    };
    int n = 0;
    for (const auto &c : cases) {
        // Both settings are written for each row, so none carries over from the row before.
        service_->setGuestConfig({{"is_email_verify", c.verify}, {"is_invite_force", c.force}});
        // The counter gives new1 to new10, since an address registered by one row would already be
        // taken in the next.
        const QString email = QStringLiteral("new%1@tovrin.test").arg(++n);
        EXPECT_EQ(registered(email, QString::fromUtf8(c.code), c.inviteCode), QString::fromUtf8(c.outcome))
            << c.verify << c.force << c.code << c.inviteCode.toStdString();
    }
}

} // namespace
} // namespace tovrin
