/*
 * Drives the API client against an in-process service and checks what its operations return, which
 * error a bad answer becomes in English and Chinese, and which requests carry the sign-in. The
 * fixture signs in with the demo account and saves the record in the config, so a test starts out
 * authorised. Results and exceptions are both reduced to a comparable Outcome, which lets the
 * error table state its expectations as plain values. Table rows first arrange a fault or a
 * changed config and then run one operation. Secrets collected along the way are searched for in
 * the captured log.
 */
#include "service_fixture.h"

#include "l10n/app_localizations.h"
#include "support/log_capture.h"
#include "tovrin/tovrin_api.h"

#include <httplib.h>

#include <QTcpServer>
#include <QUrl>

namespace tovrin {
namespace {

using test::runTask;

/// What an operation gave: "ok: <value>" or the failure's type and text.
struct Outcome {
    // The "ok: " prefix keeps a success apart from a failure even when the value reads like an
    // error text.
    QString text;
    // Set only for TovrinAuthException, so a row checks the kind of failure along with its words.
    bool auth = false;
    // Both fields count: {"Token expired"} does not equal {"Token expired", true}.
    bool operator==(const Outcome &) const = default;
};

// GoogleTest prints both sides of a failed comparison through this operator; without it the output
// would not be readable text.
std::ostream &operator<<(std::ostream &out, const Outcome &outcome)
{
    return out << (outcome.auth ? "[auth] " : "") << outcome.text.toStdString();
}

Outcome ok(const QString &value)
{
    return {"ok: " + value};
}

// An empty list gives an empty string, which is why the row with a null list expects ok("").
QString joined(const QStringList &parts)
{
    return parts.join(u',');
}

/// The stand-in signed in as the demo account, the API at its first base.
class TovrinApiTest : public test::ServiceFixture {
public:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        runTask(config_->init());
        runTask(config_->setActiveApi(base()));
        // The client is built once the config is initialised and has a route, because the sign-in
        // below is sent at once.
        api_ = std::make_unique<TovrinApi>(*config_);
        api_->httpClient().setLimits(std::chrono::seconds(5), std::chrono::seconds(5));
        // The address has blanks on both sides, and the tests of this class rest on the sign-in
        // working all the same.
        const AuthData signIn = runTask(api_->login(" demo@tovrin.test ", password));
        // Saving the record is what authorises the requests that follow; the login call alone
        // returns it to the caller.
        runTask(config_->saveAuthData(signIn, "demo@tovrin.test"));
        secrets = {password, signIn.authData, signIn.token, serviceSettings().clientToken};
    }

    void TearDown() override
    {
        // The chosen language is global state, so a test that loaded Chinese must not hand it on
        // to the next one.
        AppLocalizations::resetForTests();
        api_.reset();
        ServiceFixture::TearDown();
    }

    [[nodiscard]] QString base() const { return origin() + "/edge-a"; }

    // Runs the task to its end and turns the value into text with show, or the exception into its
    // message. Callers spell out T, because it cannot be deduced from a lambda passed as a
    // std::function. Exceptions of other types pass through and fail the test.
    template <typename T> Outcome outcomeOf(QCoro::Task<T> task, std::function<QString(const T &)> show)
    {
        try {
            return ok(show(runTask(std::move(task))));
        } catch (const TovrinAuthException &error) {
            return {error.message(), true};
        } catch (const TovrinApiException &error) {
            return {error.message(), false};
        }
    }

    // These members are public because the table's lambdas reach them through a TovrinApiTest
    // reference, which protected access from the test's own class would not allow.
    const QString password = QStringLiteral("tovrin-demo");
    QStringList secrets;
    std::unique_ptr<TovrinApi> api_;
};

TEST_F(TovrinApiTest, EveryOperationAgainstTheStandIn)
{
    // The capture begins here, after the fixture's sign-in, and covers the rest of the test.
    test::LogCapture log;
    const GuestConfig guest = runTask(api_->getGuestConfig());
    EXPECT_EQ(guest.appUrl, origin());
    EXPECT_EQ(runTask(api_->getUserInfo()).email, "demo@tovrin.test");
    const SubscribeInfo subscription = runTask(api_->getSubscribe());
    EXPECT_EQ(subscription.planId, 1);
    EXPECT_TRUE(subscription.subscribeUrl.startsWith(origin() + "/api/v1/client/subscribe?token="));
    EXPECT_EQ(runTask(api_->getNotices()).size(), 2);
    const QList<PlanItem> plans = runTask(api_->getPlans());
    ASSERT_EQ(plans.size(), 4);
    EXPECT_EQ(plans.first().features()->size(), 2);
    EXPECT_EQ(runTask(api_->getPaymentMethods()).size(), 2);
    // The coupon code is passed with blanks around it and must still be found; 225 is 15 percent
    // of 1500.
    EXPECT_EQ(runTask(api_->checkCoupon(" WELCOME15 ", 1)).discountOf(1500), 225);

    // A blank last argument has to work like a missing one, as in the second order below.
    const QString tradeNo = runTask(api_->saveOrder(1, "month_price", QStringLiteral(" ")));
    EXPECT_EQ(runTask(api_->checkOrder(tradeNo)), 0);
    const CheckoutResult link = runTask(api_->checkoutOrder(1, tradeNo));
    EXPECT_EQ(link.type, 1);
    EXPECT_TRUE(link.data.startsWith(origin() + "/pay/"));
    httplib::Client browser("127.0.0.1", service_->port());
    // A plain HTTP client plays the user's browser and opens just the path of the link, since it
    // is already bound to the host. That visit alone moves the order from status 0 to 3.
    const auto paid = browser.Get(QUrl(link.data).path().toStdString());
    ASSERT_TRUE(paid);
    EXPECT_EQ(paid->status, 200);
    EXPECT_EQ(runTask(api_->checkOrder(tradeNo)), 3) << "the payment page marks the order paid";
    const QString second = runTask(api_->saveOrder(2, "year_price"));
    EXPECT_TRUE(runTask(api_->cancelOrder(second)));
    // The cancelled order was placed second and is expected first, so the list runs from newest to
    // oldest. The free order is placed after this count of two.
    const QList<OrderItem> orders = runTask(api_->getOrders());
    ASSERT_EQ(orders.size(), 2);
    EXPECT_EQ(orders.first().statusText(), "Cancelled");
    const QString free = runTask(api_->saveOrder(4, "month_price"));
    // An order with nothing to pay answers type -1 and no link, whichever payment method is given.
    EXPECT_EQ(runTask(api_->checkoutOrder(2, free)), (CheckoutResult{-1, QString()}));

    EXPECT_TRUE(runTask(api_->saveInvite()));
    EXPECT_EQ(runTask(api_->getInvites()).codes.size(), 2);
    // The stand-in offers the build's own version unless told of a newer one.
    service_->setAppVersion("1.0.1", origin().toStdString() + "/download/TovrinVPN.dmg");
    EXPECT_EQ(runTask(api_->getAppVersion(subscription.token)),
        (AppVersionInfo{"1.0.1", origin() + "/download/TovrinVPN.dmg"}));
    EXPECT_TRUE(runTask(api_->sendEmailVerify(" new@example.com ")));
    // The new password equals the current one, so the account can still be used with the fixture's
    // constant.
    EXPECT_TRUE(runTask(api_->forgetPassword("demo@tovrin.test", " 246810 ", password)));
    // Empty code and invite arguments pass here because the service's starting settings ask for
    // neither.
    const AuthData created = runTask(api_->registerAccount(" new@example.com ", "", "", "long-enough"));
    EXPECT_FALSE(created.authData.isEmpty());
    // The new account's sign-in and password join the list, so the loop below looks for them as
    // well.
    secrets << created.authData << QStringLiteral("long-enough");

    for (const QString &secret : secrets) {
        EXPECT_FALSE(log.contains(secret));
    }
}

TEST_F(TovrinApiTest, ErrorTableInBothLanguages)
{
    using Arrange = std::function<void(TovrinApiTest &)>;
    using Act = std::function<Outcome(TovrinApiTest &)>;
    // These lambdas start an operation only when called, so a row's fault or config change is in
    // place before anything is sent.
    const Act userInfo = [](TovrinApiTest &t) {
        return t.outcomeOf<UserInfo>(t.api_->getUserInfo(), [](const UserInfo &user) { return user.email; });
    };
    const Act login = [](TovrinApiTest &t) {
        return t.outcomeOf<AuthData>(
            t.api_->login("demo@tovrin.test", t.password), [](const AuthData &record) { return record.token; });
    };
    // The plan names stand for the whole list, joined by commas.
    const Act plans = [](TovrinApiTest &t) {
        return t.outcomeOf<QList<PlanItem>>(t.api_->getPlans(), [](const QList<PlanItem> &list) {
            QStringList names;
            for (const PlanItem &plan : list) {
                names << plan.name;
            }
            return joined(names);
        });
    };
    const Act verify = [](TovrinApiTest &t) {
        return t.outcomeOf<bool>(
            t.api_->sendEmailVerify("a@b.c"), [](const bool &value) { return value ? "true" : "false"; });
    };
    // Builds the arrange step for a fault on one path below "/edge-a", the base the loop makes
    // active. The returned lambda copies its captures, since it is called long after this
    // function's parameters are gone.
    const auto onPath
        = [](const char *path, const char *kind, standin::JsonValue extra = standin::JsonValue::object()) {
              return [=](TovrinApiTest &t) { t.fault(QStringLiteral("/edge-a") + path, kind, extra); };
          };
    const QString malformedEn = "The server returned malformed data";
    const QString malformedZh = "服务器返回数据格式异常";
    const QString timeoutEn = "Server timed out, please try again later";
    const QString timeoutZh = "连接服务器超时，请稍后重试";
    const QString unreachableEn = "Cannot reach the server. Check your network or switch routes";
    const QString unreachableZh = "无法连接服务器，请检查网络或切换线路";

    const struct {
        // More than a label: the loop compares it with two names to add further checks, so
        // renaming those rows would silently drop them.
        const char *name;
        // Runs after the loop's sign-in, so it may put a fault on the login path or overwrite the
        // saved record.
        Arrange arrange;
        // What null under "data" means depends on the operation: a record or an order number is
        // malformed, a yes-or-no becomes false and a list becomes empty.
        Act act;
        // An outcome written with text alone has auth false, so such a row also demands that the
        // failure is not an auth one.
        Outcome english;
        // Text sent by the service, such as "Wrong password", is the same in both columns; the
        // client's own texts are translated. In the 422 row the first entry of "errors" wins over
        // the "message" beside it.
        Outcome chinese;
    } cases[] = {
        {"no active API", [](TovrinApiTest &t) { runTask(t.config_->setActiveApi("")); }, userInfo,
            {"No server route available. Check your network and try again"},
            {"暂无可用的服务器线路，请检查网络后重试"}},
        {"a bare record", onPath("/api/v1/user/info", "body", {{"body", R"({"email": "bare@example.com"})"}}), userInfo,
            ok("bare@example.com"), ok("bare@example.com")},
        {"a record under data", [](TovrinApiTest &) {}, userInfo, ok("demo@tovrin.test"), ok("demo@tovrin.test")},
        {"data null for a record", onPath("/api/v1/user/info", "body", {{"body", R"({"data": null})"}}), userInfo,
            {malformedEn}, {malformedZh}},
        {"data null for a yes-or-no",
            onPath("/api/v1/passport/comm/sendEmailVerify", "body", {{"body", R"({"data": null})"}}), verify,
            ok("false"), ok("false")},
        {"data false for a yes-or-no", onPath("/api/v1/passport/comm/sendEmailVerify", "data-false"), verify,
            ok("false"), ok("false")},
        {"data null for a list", onPath("/api/v1/user/plan/fetch", "body", {{"body", R"({"data": null})"}}), plans,
            ok(""), ok("")},
        {"a body that is not JSON",
            onPath("/api/v1/user/info", "body", {{"body", "<html>"}, {"content_type", "text/html"}}), userInfo,
            {malformedEn}, {malformedZh}},
        {"a body labelled JSON that is not", onPath("/api/v1/user/info", "body", {{"body", "{oops"}}), userInfo,
            {malformedEn}, {malformedZh}},
        {"a text key holding a number", onPath("/api/v1/user/info", "body", {{"body", R"({"data": {"email": 5}})"}}),
            userInfo, {malformedEn}, {malformedZh}},
        {"errors: the first text of the first list",
            onPath("/api/v1/passport/auth/login", "status",
                {{"status", 422}, {"message", "ignored"},
                    {"errors", {{"email", {"Email first", "second"}}, {"password", {"x"}}}}}),
            login, {"Email first"}, {"Email first"}},
        {"a message", onPath("/api/v1/passport/auth/login", "status", {{"status", 400}, {"message", "Wrong password"}}),
            login, {"Wrong password"}, {"Wrong password"}},
        {"500 with no body", onPath("/api/v1/user/info", "status", {{"status", 500}, {"no_body", true}}), userInfo,
            {"Request failed (500)"}, {"请求失败 (500)"}},
        {"403 with a message", onPath("/api/v1/user/info", "forbidden", {{"message", "Token expired"}}), userInfo,
            {"Token expired", true}, {"Token expired", true}},
        {"403 without a message", onPath("/api/v1/user/info", "status", {{"status", 403}, {"no_body", true}}), userInfo,
            {"Session expired, please log in again", true}, {"登录已失效，请重新登录", true}},
        {"a slow answer",
            [](TovrinApiTest &t) {
                // Only this row shortens the limit: the others must not time out on a loaded machine.
                t.api_->httpClient().setLimits(std::chrono::seconds(5), std::chrono::milliseconds(500));
                // Three seconds lies beyond the 500 ms limit but within the usual five seconds, so
                // without the shorter limit this answer would arrive and the row would see no
                // timeout.
                t.fault(QStringLiteral("/edge-a/api/v1/user/info"), "slow", {{"delay_ms", 3000}});
            },
            userInfo, {timeoutEn}, {timeoutZh}},
        {"a dropped connection", onPath("/api/v1/user/info", "drop"), userInfo, {unreachableEn}, {unreachableZh}},
        {"a refused connection",
            [](TovrinApiTest &t) {
                // Listening on port 0 gets a free port from the system, and closing the socket
                // leaves nobody behind it, so the connection is refused. The number must be read
                // before the close, which resets it.
                QTcpServer closed;
                ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
                const quint16 port = closed.serverPort();
                closed.close();
                runTask(t.config_->setActiveApi(QStringLiteral("http://127.0.0.1:%1").arg(port)));
            },
            userInfo, {unreachableEn}, {unreachableZh}},
        {"a check answer as text", onPath("/api/v1/user/order/check", "body", {{"body", R"({"data": "3"})"}}),
            [](TovrinApiTest &t) {
                // The status has to be a JSON number: the text "3" is reported as malformed, not
                // converted.
                return t.outcomeOf<std::int64_t>(
                    t.api_->checkOrder("1"), [](const std::int64_t &status) { return QString::number(status); });
            },
            {malformedEn}, {malformedZh}},
        {"checkout \"-1\" with numeric data",
            onPath("/api/v1/user/order/checkout", "body", {{"body", R"({"type": "-1", "data": 12})"}}),
            [](TovrinApiTest &t) {
                // Here a type sent as text is accepted: "-1" is read as -1. Data that is not text
                // is dropped, so 12 leaves the part after the bar empty.
                return t.outcomeOf<CheckoutResult>(t.api_->checkoutOrder(1, "1"),
                    [](const CheckoutResult &result) { return QString::number(result.type) + "|" + result.data; });
            },
            ok("-1|"), ok("-1|")},
        {"checkout without a type", onPath("/api/v1/user/order/checkout", "body", {{"body", R"({"data": "details"})"}}),
            [](TovrinApiTest &t) {
                // A missing type counts as 1 and the text under "data" is kept.
                return t.outcomeOf<CheckoutResult>(t.api_->checkoutOrder(1, "1"),
                    [](const CheckoutResult &result) { return QString::number(result.type) + "|" + result.data; });
            },
            ok("1|details"), ok("1|details")},
        {"a version without an address",
            onPath("/api/v1/client/app/getVersion", "body",
                {{"body", R"({"data": {"macos_version": "2.0", "macos_download_url": " "}})"}}),
            [](TovrinApiTest &t) {
                // A version alone is not enough: with a blank download address the result is
                // empty, although "2.0" was sent.
                return t.outcomeOf<std::optional<AppVersionInfo>>(
                    t.api_->getAppVersion("token"), [](const std::optional<AppVersionInfo> &info) {
                        return info ? info->version : QStringLiteral("none");
                    });
            },
            ok("none"), ok("none")},
        {"saveOrder answering null", onPath("/api/v1/user/order/save", "body", {{"body", R"({"data": null})"}}),
            [](TovrinApiTest &t) {
                return t.outcomeOf<QString>(t.api_->saveOrder(1, "month_price"), [](const QString &no) { return no; });
            },
            {malformedEn}, {malformedZh}},
        {"saveOrder answering an object",
            onPath("/api/v1/user/order/save", "body", {{"body", R"({"data": {"a": 1}})"}}),
            [](TovrinApiTest &t) {
                return t.outcomeOf<QString>(t.api_->saveOrder(1, "month_price"), [](const QString &no) { return no; });
            },
            {malformedEn}, {malformedZh}},
        {"saveOrder answering an integer", onPath("/api/v1/user/order/save", "body", {{"body", R"({"data": 2026})"}}),
            [](TovrinApiTest &t) {
                // A whole number is accepted as an order number and becomes its decimal text,
                // unlike the null and the object in the rows above.
                return t.outcomeOf<QString>(t.api_->saveOrder(1, "month_price"), [](const QString &no) { return no; });
            },
            ok("2026"), ok("2026")},
        {"an empty sign-in sends no header",
            [](TovrinApiTest &t) {
                // Replaces the record the loop has just saved. The request still goes out, without
                // an Authorization header, and the service's refusal supplies the text.
                runTask(t.config_->saveAuthData(AuthData{"token", false, ""}, ""));
            },
            userInfo, {"Not signed in or the sign-in has expired", true},
            {"Not signed in or the sign-in has expired", true}},
    };
    // One capture spans all rows in both languages; the secrets are searched for once, after the
    // loop.
    test::LogCapture log;
    for (const auto &c : cases) {
        for (const bool chinese : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (chinese ? " (zh)" : " (en)"));
            AppLocalizations::load(Locale::fromLanguageTag(chinese ? "zh_CN" : "en_US"));
            // A fault left over from the row before would otherwise hit this row's sign-in or its
            // operation.
            service_->clearFaults();
            service_->clearRequests();
            // Puts the route back after rows that emptied it or pointed it at a closed port; the
            // sign-in below needs it.
            runTask(config_->setActiveApi(base()));
            // Each run signs in afresh because a row may have replaced the saved record.
            const AuthData signIn = runTask(api_->login("demo@tovrin.test", password));
            secrets << signIn.authData;
            runTask(config_->saveAuthData(signIn, ""));
            // Drops the sign-in request, so the checks below see only what the row's own operation
            // sent.
            service_->clearRequests();
            // Must follow the sign-in: a fault on the login path set any earlier would be met by
            // the loop's own login.
            c.arrange(*this);
            EXPECT_EQ(c.act(*this), chinese ? c.chinese : c.english);
            // Undoes the short limit of the slow row before the next sign-in.
            api_->httpClient().setLimits(std::chrono::seconds(5), std::chrono::seconds(5));
            if (std::string(c.name) == "no active API") {
                EXPECT_TRUE(seen().isEmpty()) << "nothing is sent";
            }
            if (std::string(c.name) == "an empty sign-in sends no header") {
                const auto requests = service_->requests();
                // Exactly one request shows that the operation reached the service, so the missing
                // header is not merely a missing request.
                ASSERT_EQ(requests.size(), 1u);
                EXPECT_FALSE(requests.front().authorization);
            }
        }
    }
    for (const QString &secret : secrets) {
        EXPECT_FALSE(log.contains(secret));
    }
}

TEST_F(TovrinApiTest, AuthorizationGoesOnlyToTheActiveApi)
{
    // Shows first that an API request does carry the header, which gives the absence checked below
    // its meaning.
    runTask(api_->getUserInfo());
    auto requests = service_->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_TRUE(requests.back().authorization);
    // Other clients of the process (the document fetch, the probes) never carry it.
    service_->clearRequests();
    (void)runTask(config_->fetchRemoteConfig());
    (void)runTask(config_->selectFastestApi({origin() + "/edge-a", origin() + "/edge-b"}));
    for (const auto &request : service_->requests()) {
        EXPECT_FALSE(request.authorization) << request.path;
    }
}

TEST_F(TovrinApiTest, ASelfSignedCertificateIsRefusedBeforeAnyPasswordLeaves)
{
    // A second service beside the fixture's; the client is sent to it by changing the active API
    // alone.
    standin::StandInService secure(test::standInOptions(true));
    secure.start();
    runTask(config_->setActiveApi(QString::fromStdString(secure.origin())));
    for (const bool chinese : {false, true}) {
        AppLocalizations::load(Locale::fromLanguageTag(chinese ? "zh_CN" : "en_US"));
        const Outcome outcome = outcomeOf<AuthData>(
            api_->login("demo@tovrin.test", password), [](const AuthData &record) { return record.token; });
        // The auth flag stays false, so a bad certificate is reported as an ordinary failure and
        // not as an expired session.
        EXPECT_EQ(outcome, (Outcome{chinese ? "服务器证书校验失败" : "Server certificate verification failed"}));
    }
    // Checked after both languages have tried: the password would travel in the request body, so
    // the refusal has to come before a request is sent.
    EXPECT_TRUE(secure.requests().empty()) << "no sign-in reached the server";
    secure.stop();
}

// The demo subscription names its nodes as real subscriptions do, and its
// automatic group tests on the stand-in's own loopback address.
TEST_F(TovrinApiTest, TheSubscriptionNamesNodesAsUsersSeeThemAndTestsOnLoopback)
{
    httplib::Client client("127.0.0.1", service_->port());
    const QUrl link(QString::fromStdString(service_->subscribeUrl(standin::StandInService::demoEmail)));
    // The client is already bound to the host, so only path and query are passed on. The query
    // carries the token and must not be lost.
    const auto subscription = client.Get((link.path() + QLatin1Char('?') + link.query()).toStdString());
    ASSERT_TRUE(subscription);
    ASSERT_EQ(subscription->status, 200);
    const QString profile = QString::fromStdString(subscription->body);
    for (const char *name :
        {"🇯🇵 Tokyo 01", "🇸🇬 Singapore 01", "🇺🇸 Los Angeles 01", "🇭🇰 HK-01", "剩余流量：100 GB", "Expire: 2027-01-01"}) {
        EXPECT_TRUE(profile.contains(QString::fromUtf8(name))) << name;
    }
    // The line break at the end pins the whole address, so a longer one starting the same way
    // would not match.
    EXPECT_TRUE(profile.contains(QStringLiteral("url: ") + origin() + QStringLiteral("/generate_204\n")));

    // Counted after the subscription request, so any difference below could only come from the
    // probe.
    const std::size_t seen = service_->requests().size();
    const auto probe = client.Get("/generate_204");
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->status, 204);
    EXPECT_EQ(service_->requests().size(), seen) << "a delay probe is no request of the client";
}

} // namespace
} // namespace tovrin
