/*
 * Turns each endpoint of the service into a coroutine that sends one HTTP request and yields a
 * typed record. Most operations go through unwrap, which awaits body for the decoded answer, takes
 * its "data" and hands that to a reader; checkout awaits body directly because it needs fields
 * beside "data". The route and the sign-in come from the shared configuration, read anew for each
 * request, so a route must be active before a call can succeed. HTTP failures are turned into
 * exceptions by mapError, while unreadable JSON and reader errors end as the malformed-data text.
 */
#include "tovrin/tovrin_api.h"

#include "base/json_read.h"
#include "tovrin/service_settings.h"
#include "tovrin/tovrin_config.h"
#include "tovrin/tovrin_tr.h"

#include <QUrl>

namespace tovrin {

namespace {

/// A failure the malformed-data text stands for: the answer has a shape
/// the records cannot read.
class MalformedAnswer : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Whether the answer says it is JSON.
bool labelledJson(const HttpResponse &response)
{
    // Lower-cased and searched for a part, so "Application/JSON; charset=utf-8" and
    // "application/problem+json" both count as JSON.
    const auto type = response.header("content-type");
    return type && type->toLower().contains("json");
}

/// The body as the API reads it: JSON when labelled so (null when empty),
/// else the text itself as a JSON text.
Json decodedBody(const HttpResponse &response)
{
    if (labelledJson(response)) {
        // Parsing an empty text would throw. As null it reaches the readers instead, where listOf
        // gives an empty list and isTrue gives false.
        if (response.body.trimmed().isEmpty()) {
            return nullptr;
        }
        try {
            return parseJson(response.body);
        } catch (const Json::exception &) {
            throw TovrinApiException(TovrinApi::malformedText());
        }
    }
    // An unlabelled body is not parsed: {"data":1} sent as text/plain becomes one JSON string,
    // which unwrap passes whole to the reader.
    return Json(response.text().toStdString());
}

/// A refused answer's body for its message: JSON when it reads as JSON.
Json refusedBody(const HttpResponse &response)
{
    // Parsed whatever the content type says, unlike decodedBody. An HTML error page ends as null,
    // in which extractErrorMessage finds nothing, so mapError falls back to its own text.
    try {
        return parseJson(response.body);
    } catch (const Json::exception &) {
        return nullptr;
    }
}

// Null, an object or a text gives an empty list rather than a failure, but an exception from the
// reader on one element fails the whole list.
template <typename T> QList<T> listOf(const Json &value, T (*reader)(const Json &))
{
    QList<T> result;
    if (!value.is_array()) {
        return result;
    }
    for (const Json &element : value) {
        result.append(reader(jr::object(element, "list element")));
    }
    return result;
}

/// A query of one pair. g++ 12 cannot keep an initializer list's array in a
/// coroutine frame, so no braces inside co_await expressions.
QList<QPair<QString, QString>> queryOf(const QString &key, const QString &value)
{
    QList<QPair<QString, QString>> query;
    query.append(qMakePair(key, value));
    return query;
}

// JSON strings must hold UTF-8, which is what toStdString produces.
Json textPayload(const QString &text)
{
    return Json(text.toStdString());
}

} // namespace

// The configuration is kept by reference and must outlive this object. The client token is read
// once, here, whereas body reads the route and the sign-in for each request.
TovrinApi::TovrinApi(TovrinConfig &config)
    : config_(config)
    , client_(defaultConnectLimit, defaultReceiveLimit,
          {{"Accept", "application/json"}, {"X-Tovrin-Client", serviceSettings().clientToken.toUtf8()}})
{
}

TovrinApi::~TovrinApi() = default;

TovrinApi &TovrinApi::instance()
{
    // Built on the first call, so the client token is read then and not at program start.
    static TovrinApi api(TovrinConfig::instance());
    return api;
}

QString TovrinApi::noRouteText()
{
    return tr(QStringLiteral("暂无可用的服务器线路，请检查网络后重试"),
        QStringLiteral("No server route available. Check your network and try again"));
}

QString TovrinApi::malformedText()
{
    return tr(QStringLiteral("服务器返回数据格式异常"), QStringLiteral("The server returned malformed data"));
}

QString TovrinApi::sessionExpiredText()
{
    return tr(QStringLiteral("登录已失效，请重新登录"), QStringLiteral("Session expired, please log in again"));
}

// {"errors":{"email":["Invalid address","Too long"]},"message":"Failed"} gives "Invalid address":
// the first entry of "errors", and the first element of that when it is a list. An "errors" that
// is missing, empty or no object leaves the choice to "message".
std::optional<QString> TovrinApi::extractErrorMessage(const Json &body)
{
    if (!body.is_object()) {
        return std::nullopt;
    }
    const auto errors = body.find("errors");
    if (errors != body.end() && errors->is_object() && !errors->empty()) {
        Json first = errors->begin().value();
        if (first.is_array() && !first.empty()) {
            // The element is copied before the assignment replaces the array that holds it.
            first = Json(first.front());
        }
        return jsonTextForm(first);
    }
    const auto message = body.find("message");
    if (message != body.end() && !message->is_null()) {
        QString text = jsonTextForm(*message);
        // An empty message counts as none, so mapError can put a useful text in its place.
        if (!text.isEmpty()) {
            return text;
        }
    }
    return std::nullopt;
}

// A status 500 with {"message":"Busy"} gives "Busy"; the same status with an HTML body carries no
// message and gives "Request failed (500)".
std::exception_ptr TovrinApi::mapError(const HttpFailure &failure)
{
    const auto &response = failure.response();
    const std::optional<QString> message = response ? extractErrorMessage(refusedBody(*response)) : std::nullopt;
    // Tested before the message is used, so that a 403 keeps its own exception type even when the
    // service explains itself; callers tell a refused sign-in by that type.
    if (response && response->statusCode == 403) {
        return std::make_exception_ptr(TovrinAuthException(message.value_or(sessionExpiredText())));
    }
    if (message) {
        return std::make_exception_ptr(TovrinApiException(*message));
    }
    QString text;
    switch (failure.kind()) {
    case HttpFailureKind::timeout:
        text = tr(
            QStringLiteral("连接服务器超时，请稍后重试"), QStringLiteral("Server timed out, please try again later"));
        break;
    case HttpFailureKind::hostLookup:
    case HttpFailureKind::connection:
        text = tr(QStringLiteral("无法连接服务器，请检查网络或切换线路"),
            QStringLiteral("Cannot reach the server. Check your network or switch routes"));
        break;
    case HttpFailureKind::tls:
        text = tr(QStringLiteral("服务器证书校验失败"), QStringLiteral("Server certificate verification failed"));
        break;
    case HttpFailureKind::badResponse:
        // Without a response there is no status to show, so the case falls through to the generic
        // text.
        if (response) {
            const QString code = QString::number(response->statusCode);
            text = tr(QStringLiteral("请求失败 (") + code + u')', QStringLiteral("Request failed (") + code + u')');
            break;
        }
        [[fallthrough]];
    default:
        text = tr(QStringLiteral("网络请求失败，请稍后重试"),
            QStringLiteral("Network request failed, please try again later"));
        break;
    }
    return std::make_exception_ptr(TovrinApiException(text));
}

// Does not throw on an unexpected shape: null, an object or the text "1" makes the operation
// report false instead of failing.
bool TovrinApi::isTrue(const Json &value)
{
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    // Numbers compare by value, so 1.0 passes as well as 1.
    if (value.is_number()) {
        return value == Json(1);
    }
    return false;
}

// The parameters are taken by value so that they live in the coroutine frame while the request is
// under way, whatever becomes of the caller's own.
QCoro::Task<Json> TovrinApi::body(QByteArray method, QString path, Json payload, QList<QPair<QString, QString>> query)
{
    // Read when the request starts: a new route or sign-in applies to the next one.
    const QString base = config_.activeApi();
    if (base.isEmpty()) {
        throw TovrinApiException(noRouteText());
    }
    QString url = base + path;
    if (!query.isEmpty()) {
        QStringList pairs;
        for (const auto &[key, value] : query) {
            // Key and value are encoded apart, so a value such as "a&b=c" travels as "a%26b%3Dc"
            // and cannot split into a second pair. The encoded bytes are plain ASCII, so the
            // Latin-1 conversion loses nothing.
            pairs.append(QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value)));
        }
        url += u'?' + pairs.join(u'&');
    }
    ServiceHttpClient::Headers headers;
    // A reference into the configuration, which a sign-in or logout may change during the wait.
    // Use it only before the co_await; the header gets its own copy.
    const auto &authData = config_.authData();
    if (authData && !authData->authData.isEmpty()) {
        // Sent exactly as stored, with no scheme such as "Bearer" put in front.
        headers.append(qMakePair(QByteArray("Authorization"), authData->authData.toUtf8()));
    }
    QByteArray bytes;
    // A GET ignores its payload, which is why those callers pass {}, and goes out with an empty
    // body and no content type.
    if (method != "GET") {
        headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        bytes = toJsonText(payload).toUtf8();
    }
    HttpResponse response;
    try {
        response = co_await client_.send(method, url, bytes, headers);
    } catch (const HttpFailure &failure) {
        // Rethrown through the pointer so the exact type survives and a 403 leaves as
        // TovrinAuthException.
        std::rethrow_exception(mapError(failure));
    }
    co_return decodedBody(response);
}

// {"data":{"a":1}} hands the reader {"a":1}, and {"data":null} hands it null. An object without
// "data", a bare list or a text is handed over whole.
template <typename T>
QCoro::Task<T> TovrinApi::unwrap(QByteArray method, QString path, Json payload, QList<QPair<QString, QString>> query,
    std::function<T(const Json &)> reader)
{
    // Awaited outside the try, so a failed request keeps its own text and is not reported as
    // malformed data.
    const Json answer = co_await body(method, path, std::move(payload), std::move(query));
    try {
        const auto data = answer.is_object() ? answer.find("data") : answer.end();
        // Refers into answer without a copy, so a reader must not return anything that still
        // points into it.
        const Json &value = answer.is_object() && data != answer.end() ? *data : answer;
        co_return reader(value);
    } catch (const TovrinApiException &) {
        // Caught ahead of the general case so that a reader's own service exception keeps its
        // text.
        throw;
    } catch (const std::exception &) {
        throw TovrinApiException(malformedText());
    }
}

QCoro::Task<GuestConfig> TovrinApi::getGuestConfig()
{
    co_return co_await unwrap<GuestConfig>("GET", "/api/v1/guest/comm/config", {}, {}, &GuestConfig::fromJson);
}

// Returns the record without storing it; later requests carry the sign-in only once the
// configuration holds it.
QCoro::Task<AuthData> TovrinApi::login(QString email, QString password)
{
    Json payload = Json::object();
    payload["email"] = textPayload(email.trimmed());
    // Unlike the address, the password is not trimmed, since spaces may belong to it.
    payload["password"] = textPayload(password);
    co_return co_await unwrap<AuthData>("POST", "/api/v1/passport/auth/login", payload, {}, &AuthData::fromJson);
}

QCoro::Task<AuthData> TovrinApi::registerAccount(QString email, QString emailCode, QString inviteCode, QString password)
{
    Json payload = Json::object();
    payload["email"] = textPayload(email.trimmed());
    payload["password"] = textPayload(password);
    // An empty code leaves its key out of the payload altogether instead of sending an empty text.
    if (!emailCode.isEmpty()) {
        payload["email_code"] = textPayload(emailCode.trimmed());
    }
    if (!inviteCode.isEmpty()) {
        payload["invite_code"] = textPayload(inviteCode.trimmed());
    }
    co_return co_await unwrap<AuthData>("POST", "/api/v1/passport/auth/register", payload, {}, &AuthData::fromJson);
}

// False means the service answered with something other than true or 1; a refusal by HTTP status
// throws instead.
QCoro::Task<bool> TovrinApi::forgetPassword(QString email, QString emailCode, QString password)
{
    Json payload = Json::object();
    payload["email"] = textPayload(email.trimmed());
    payload["email_code"] = textPayload(emailCode.trimmed());
    payload["password"] = textPayload(password);
    co_return co_await unwrap<bool>("POST", "/api/v1/passport/auth/forget", payload, {}, &TovrinApi::isTrue);
}

QCoro::Task<bool> TovrinApi::sendEmailVerify(QString email)
{
    Json payload = Json::object();
    payload["email"] = textPayload(email.trimmed());
    co_return co_await unwrap<bool>("POST", "/api/v1/passport/comm/sendEmailVerify", payload, {}, &TovrinApi::isTrue);
}

QCoro::Task<UserInfo> TovrinApi::getUserInfo()
{
    co_return co_await unwrap<UserInfo>("GET", "/api/v1/user/info", {}, {}, &UserInfo::fromJson);
}

QCoro::Task<SubscribeInfo> TovrinApi::getSubscribe()
{
    // Read before the wait, so the record is built with the route the request went to even if
    // another becomes active meanwhile.
    const QString base = config_.activeApi();
    // The record is read here rather than by a reader that captures the
    // base: g++ 12 destroys such a capture twice when the request fails.
    const Json data = co_await unwrap<Json>(
        "GET", "/api/v1/user/getSubscribe", {}, {}, [](const Json &value) { return Json(value); });
    // This reading happens outside unwrap, so it needs its own conversion of reader errors to the
    // malformed-data text.
    try {
        co_return SubscribeInfo::fromJson(data, base);
    } catch (const std::exception &) {
        throw TovrinApiException(malformedText());
    }
}

// Asks for the first page of 50 only; notices beyond it are not fetched.
QCoro::Task<QList<NoticeItem>> TovrinApi::getNotices()
{
    QList<QPair<QString, QString>> query;
    query.append(qMakePair(QStringLiteral("current"), QStringLiteral("1")));
    query.append(qMakePair(QStringLiteral("pageSize"), QStringLiteral("50")));
    co_return co_await unwrap<QList<NoticeItem>>("GET", "/api/v1/user/notice/fetch", {}, query,
        [](const Json &value) { return listOf(value, &NoticeItem::fromJson); });
}

QCoro::Task<QList<PlanItem>> TovrinApi::getPlans()
{
    co_return co_await unwrap<QList<PlanItem>>(
        "GET", "/api/v1/user/plan/fetch", {}, {}, [](const Json &value) { return listOf(value, &PlanItem::fromJson); });
}

QCoro::Task<QList<PaymentMethod>> TovrinApi::getPaymentMethods()
{
    co_return co_await unwrap<QList<PaymentMethod>>("GET", "/api/v1/user/order/getPaymentMethod", {}, {},
        [](const Json &value) { return listOf(value, &PaymentMethod::fromJson); });
}

QCoro::Task<QList<OrderItem>> TovrinApi::getOrders()
{
    co_return co_await unwrap<QList<OrderItem>>("GET", "/api/v1/user/order/fetch", {}, {},
        [](const Json &value) { return listOf(value, &OrderItem::fromJson); });
}

QCoro::Task<std::int64_t> TovrinApi::checkOrder(QString tradeNo)
{
    co_return co_await unwrap<std::int64_t>("GET", "/api/v1/user/order/check", {},
        queryOf(QStringLiteral("trade_no"), tradeNo), [](const Json &value) -> std::int64_t {
            // Refused rather than read as some status. The text given here stays internal, as
            // unwrap replaces it with the malformed-data text.
            if (!value.is_number()) {
                throw MalformedAnswer("the order status is not a number");
            }
            return serviceInt(value);
        });
}

QCoro::Task<QString> TovrinApi::saveOrder(std::int64_t planId, QString period, std::optional<QString> couponCode)
{
    Json payload = Json::object();
    payload["plan_id"] = planId;
    payload["period"] = textPayload(period);
    // A coupon of nothing but spaces counts as none, and the key is left out.
    if (couponCode && !couponCode->trimmed().isEmpty()) {
        payload["coupon_code"] = textPayload(couponCode->trimmed());
    }
    // Only a trade number goes on to checkout: "null" or an object's text
    // would make a payment for an order that does not exist.
    co_return co_await unwrap<QString>("POST", "/api/v1/user/order/save", payload, {}, [](const Json &value) {
        // "A17" and 12345 are accepted, the number as its text form; an empty text, null, 1.5 or
        // an object is refused.
        if ((value.is_string() && !value.get_ref<const std::string &>().empty()) || value.is_number_integer()
            || value.is_number_unsigned()) {
            return jsonTextForm(value);
        }
        throw MalformedAnswer("the trade number is not a text or an integer");
    });
}

QCoro::Task<CheckoutResult> TovrinApi::checkoutOrder(std::int64_t methodId, QString tradeNo)
{
    Json payload = Json::object();
    payload["trade_no"] = textPayload(tradeNo);
    payload["method"] = methodId;
    // The whole body: the payment data sits beside "type", not inside "data".
    const Json answer = co_await body("POST", "/api/v1/user/order/checkout", payload, {});
    // An empty answer arrives as null and an unlabelled one as a text; neither has fields to look
    // up.
    if (!answer.is_object()) {
        throw TovrinApiException(malformedText());
    }
    CheckoutResult result;
    const auto type = answer.find("type");
    if (type != answer.end() && type->is_number()) {
        result.type = serviceInt(*type);
    } else {
        // A type that is no number, or is missing, is tried again through its text form; when that
        // yields no integer, the type becomes 1.
        const Json text = Json(jsonTextForm(type != answer.end() ? *type : Json()).toStdString());
        result.type = serviceIntOrNull(&text).value_or(1);
    }
    const auto data = answer.find("data");
    // Data of another kind is skipped without an error, leaving the result's initial value.
    if (data != answer.end() && data->is_string()) {
        result.data = QString::fromStdString(data->get<std::string>());
    }
    co_return result;
}

QCoro::Task<bool> TovrinApi::cancelOrder(QString tradeNo)
{
    Json payload = Json::object();
    payload["trade_no"] = textPayload(tradeNo);
    co_return co_await unwrap<bool>("POST", "/api/v1/user/order/cancel", payload, {}, &TovrinApi::isTrue);
}

QCoro::Task<CouponInfo> TovrinApi::checkCoupon(QString code, std::int64_t planId)
{
    Json payload = Json::object();
    // Trimmed as in saveOrder, so the code that was checked is the code the order carries.
    payload["code"] = textPayload(code.trimmed());
    payload["plan_id"] = planId;
    co_return co_await unwrap<CouponInfo>("POST", "/api/v1/user/coupon/check", payload, {}, &CouponInfo::fromJson);
}

QCoro::Task<InviteData> TovrinApi::getInvites()
{
    co_return co_await unwrap<InviteData>("GET", "/api/v1/user/invite/fetch", {}, {}, &InviteData::fromJson);
}

// Goes out as a GET although it has the service save something, so it carries no body.
QCoro::Task<bool> TovrinApi::saveInvite()
{
    co_return co_await unwrap<bool>("GET", "/api/v1/user/invite/save", {}, {}, &TovrinApi::isTrue);
}

// Reports what the service offers without comparing it to the running version; that is left to the
// caller.
QCoro::Task<std::optional<AppVersionInfo>> TovrinApi::getAppVersion(QString token)
{
    co_return co_await unwrap<std::optional<AppVersionInfo>>("GET", "/api/v1/client/app/getVersion", {},
        queryOf(QStringLiteral("token"), token), [](const Json &value) -> std::optional<AppVersionInfo> {
            // An answer of another shape means no offer, not a failure.
            if (!value.is_object()) {
                return std::nullopt;
            }
            // A missing key reads as empty and a number is taken by its text form, so the test
            // below covers absent and blank values alike.
            const auto textOf = [&value](const char *key) {
                const Json *found = jr::find(value, key);
                return found ? jsonTextForm(*found).trimmed() : QString();
            };
            AppVersionInfo info{textOf("macos_version"), textOf("macos_download_url")};
            // An offer needs both parts: a version without a download address, or the reverse,
            // gives none.
            if (info.version.isEmpty() || info.downloadUrl.isEmpty()) {
                return std::nullopt;
            }
            return info;
        });
}

} // namespace tovrin
