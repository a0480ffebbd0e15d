#pragma once

#include "base/json.h"
#include "base/message_exception.h"
#include "common/net/http_failure.h"
#include "tovrin/service_http_client.h"
#include "tovrin/tovrin_models.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace tovrin {

class TovrinConfig;

/// @brief A failed call of the service, with one text ready to show in the
/// current language. Its text form is the message alone.
class TovrinApiException : public MessageException {
public:
    using MessageException::MessageException;
};

/// @brief The service refused the sign-in (HTTP 403).
class TovrinAuthException : public TovrinApiException {
public:
    using TovrinApiException::TovrinApiException;
};

/// @brief The client of the service's REST API: one operation per endpoint.
///
/// Every request goes to the active API of `tovrinConfig` read when it
/// starts (none: it fails at once and nothing is sent), with the client
/// token and, when signed in, the sign-in's "Authorization" value. Answers
/// are unwrapped from "data". Every failure is a TovrinApiException (or
/// TovrinAuthException for a 403) whose text the screens show as it is:
/// - the service's own message ("errors" first, then "message");
/// - else by the HTTP client's failure: a limit gives the time-out text, a
///   failed host lookup or connection the cannot-reach text, a refused
///   certificate the certificate text, another status "Request failed (N)",
///   and anything else (a cancellation, an unknown error) the generic text;
/// - an answer the records cannot read gives the malformed-data text.
/// Nothing of a request (passwords, tokens, the sign-in, bodies) is logged.
class TovrinApi {
public:
    static constexpr std::chrono::milliseconds defaultConnectLimit{10'000};
    static constexpr std::chrono::milliseconds defaultReceiveLimit{15'000};

    explicit TovrinApi(TovrinConfig &config);
    ~TovrinApi();
    TovrinApi(const TovrinApi &) = delete;
    TovrinApi &operator=(const TovrinApi &) = delete;

    /// The global `tovrinApi`, over `tovrinConfig`.
    static TovrinApi &instance();

    QCoro::Task<GuestConfig> getGuestConfig();
    QCoro::Task<AuthData> login(QString email, QString password);
    QCoro::Task<AuthData> registerAccount(QString email, QString emailCode, QString inviteCode, QString password);
    QCoro::Task<bool> forgetPassword(QString email, QString emailCode, QString password);
    QCoro::Task<bool> sendEmailVerify(QString email);
    QCoro::Task<UserInfo> getUserInfo();
    QCoro::Task<SubscribeInfo> getSubscribe();
    QCoro::Task<QList<NoticeItem>> getNotices();
    QCoro::Task<QList<PlanItem>> getPlans();
    QCoro::Task<QList<PaymentMethod>> getPaymentMethods();
    QCoro::Task<QList<OrderItem>> getOrders();
    QCoro::Task<std::int64_t> checkOrder(QString tradeNo);
    /// The new order's trade number: a non-empty text or an integer answer.
    QCoro::Task<QString> saveOrder(std::int64_t planId, QString period, std::optional<QString> couponCode = {});
    QCoro::Task<CheckoutResult> checkoutOrder(std::int64_t methodId, QString tradeNo);
    QCoro::Task<bool> cancelOrder(QString tradeNo);
    QCoro::Task<CouponInfo> checkCoupon(QString code, std::int64_t planId);
    QCoro::Task<InviteData> getInvites();
    QCoro::Task<bool> saveInvite();
    QCoro::Task<std::optional<AppVersionInfo>> getAppVersion(QString token);

    /// The texts of the client's own failures, in the current language.
    [[nodiscard]] static QString noRouteText();
    [[nodiscard]] static QString malformedText();
    [[nodiscard]] static QString sessionExpiredText();

    /// The failure's message from a refused answer's body, or none.
    [[nodiscard]] static std::optional<QString> extractErrorMessage(const Json &body);
    /// The exception for a failure of the HTTP client.
    [[nodiscard]] static std::exception_ptr mapError(const HttpFailure &failure);
    /// True for JSON true or the number 1.
    [[nodiscard]] static bool isTrue(const Json &value);

    /// Tests shorten the limits.
    [[nodiscard]] ServiceHttpClient &httpClient() { return client_; }

private:
    struct Call;

    /// Sends through the interceptor and returns the decoded body.
    QCoro::Task<Json> body(QByteArray method, QString path, Json payload, QList<QPair<QString, QString>> query);
    /// The body's "data" (or the body itself) through the reader.
    template <typename T>
    QCoro::Task<T> unwrap(QByteArray method, QString path, Json payload, QList<QPair<QString, QString>> query,
        std::function<T(const Json &)> reader);

    TovrinConfig &config_;
    ServiceHttpClient client_;
};

/// The global `tovrinApi`.
inline TovrinApi &tovrinApi()
{
    return TovrinApi::instance();
}

} // namespace tovrin
