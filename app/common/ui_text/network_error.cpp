/*
 * Translates HTTP client failures and the core's request errors into one localized sentence. Both
 * are first reduced to a Failure by fromHttpClient or fromCore, and messageOf then picks the text,
 * so the two sources share their wording. None means that the error is not a network one and the
 * caller should explain it in another way.
 */
#include "common/ui_text/network_error.h"

#include "base/number_cast.h"
#include "common/net/http_failure.h"
#include "core/records/core_method_exception.h"

#include <limits>
#include <typeinfo>

namespace tovrin {
namespace {

enum class FailureKind { timeout, hostLookup, connection, tls, httpStatus, cancelled, unknown };

// statusCode is filled for httpStatus; detail is shown only for unknown.
struct Failure {
    FailureKind kind = FailureKind::unknown;
    std::optional<int> statusCode;
    std::optional<QString> detail;
};

std::optional<QString> detailOf(const HttpFailure &failure)
{
    // Blank detail becomes none, so no message ends in an empty explanation.
    const QString detail = failure.detail().trimmed();
    if (!detail.isEmpty()) {
        return detail;
    }
    return std::nullopt;
}

// The download client has already told transport failures apart (host
// lookup, TLS, time-out, connection) when it made the failure.
std::optional<Failure> fromHttpClient(const HttpFailure &failure)
{
    switch (failure.kind()) {
    case HttpFailureKind::timeout:
        return Failure{FailureKind::timeout, {}, {}};
    case HttpFailureKind::tls:
        return Failure{FailureKind::tls, {}, {}};
    case HttpFailureKind::cancelled:
        return Failure{FailureKind::cancelled, {}, {}};
    case HttpFailureKind::hostLookup:
        return Failure{FailureKind::hostLookup, {}, {}};
    case HttpFailureKind::badResponse:
        // A bad response without a status has nothing to classify by and becomes unknown.
        if (const auto status = failure.statusCode()) {
            return Failure{FailureKind::httpStatus, status, {}};
        }
        return Failure{FailureKind::unknown, {}, {}};
    case HttpFailureKind::connection:
        return Failure{FailureKind::connection, {}, detailOf(failure)};
    case HttpFailureKind::unknown:
        return Failure{FailureKind::unknown, {}, detailOf(failure)};
    }
    return std::nullopt;
}

std::optional<int> leadingNumber(const QString &message)
{
    const qsizetype space = message.indexOf(QLatin1Char(' '));
    bool ok = false;
    // "404 Not Found" and "404" give 404; "HTTP 404" gives none, since the whole first word must
    // be a number.
    const int value = (space < 0 ? message : message.left(space)).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<Failure> fromCore(const CoreMethodException &error)
{
    const auto &details = error.details();
    // The details are optional JSON of any shape, so object and field types are tested before each
    // read.
    const bool detailsIsMap = details && details->is_object();
    std::optional<QString> reason;
    if (detailsIsMap) {
        const auto found = details->find("reason");
        if (found != details->end() && found->is_string()) {
            reason = QString::fromStdString(found->get<std::string>());
        }
    }
    std::optional<int> status;
    if (detailsIsMap) {
        const auto found = details->find("statusCode");
        if (found != details->end() && found->is_number_integer()) {
            // An unsigned value past the signed range would wrap to a negative one.
            const qint64 value
                = found->is_number_unsigned() ? saturatingInt64(found->get<std::uint64_t>()) : found->get<qint64>();
            // A number that does not fit an int is ignored, not cut: 4294967700 would otherwise
            // turn into 404.
            if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()) {
                status = static_cast<int>(value);
            }
        }
    }
    // The message text is only a fallback; a usable status in the details wins.
    if (!status) {
        status = leadingNumber(error.message());
    }
    const QString &code = error.code();
    if (code == QStringLiteral("request_bad_response") && status) {
        return Failure{FailureKind::httpStatus, status, {}};
    }
    // Other core codes are not network errors; userFacingErrorMessage gives them their own texts.
    if (code != QStringLiteral("request_bad_response") && code != QStringLiteral("request_error")) {
        return std::nullopt;
    }
    // A missing or unfamiliar reason matches none of the words below and stays unknown, where the
    // core's message is shown as detail.
    FailureKind kind = FailureKind::unknown;
    if (reason == QStringLiteral("timeout")) {
        kind = FailureKind::timeout;
    } else if (reason == QStringLiteral("dns")) {
        kind = FailureKind::hostLookup;
    } else if (reason == QStringLiteral("tls")) {
        kind = FailureKind::tls;
    } else if (reason == QStringLiteral("connection")) {
        kind = FailureKind::connection;
    }
    return Failure{kind, {}, error.message()};
}

std::optional<Failure> failureOf(const std::exception &error)
{
    // The exact type is compared, so a class derived from HttpFailure is not handled as one,
    // whereas the cast below also accepts classes derived from CoreMethodException.
    if (typeid(error) == typeid(HttpFailure)) {
        return fromHttpClient(static_cast<const HttpFailure &>(error));
    }
    if (const auto *core = dynamic_cast<const CoreMethodException *>(&error)) {
        return fromCore(*core);
    }
    return std::nullopt;
}

QString httpStatusMessage(int status, const AppLocalizations &l10n)
{
    switch (status) {
    case 401:
    case 403:
    case 407:
        return l10n.networkAccessDeniedError(status);
    case 404:
    case 410:
        return l10n.networkNotFoundError(status);
    case 429:
        return l10n.networkRateLimitedError();
    default:
        // 503 is a server error here; codes not listed, such as 418, get the general bad-response
        // text.
        if (status >= 500 && status <= 599) {
            return l10n.networkServerError(status);
        }
        return l10n.networkBadResponseError(status);
    }
}

QString messageOf(const Failure &failure, const AppLocalizations &l10n)
{
    switch (failure.kind) {
    case FailureKind::timeout:
        return l10n.networkTimeoutError();
    case FailureKind::hostLookup:
        return l10n.networkHostLookupError();
    case FailureKind::connection:
        return l10n.networkConnectionError();
    case FailureKind::tls:
        return l10n.networkTlsError();
    case FailureKind::httpStatus:
        // Both places that make an httpStatus failure set the status, so the 0 is only a formal
        // default.
        return httpStatusMessage(failure.statusCode.value_or(0), l10n);
    case FailureKind::cancelled:
        return l10n.networkCancelledError();
    case FailureKind::unknown:
        break;
    }
    if (failure.detail && !failure.detail->isEmpty()) {
        return l10n.networkRequestFailed(*failure.detail);
    }
    return l10n.unknownNetworkError();
}

} // namespace

std::optional<QString> networkErrorMessage(const std::exception &error, const AppLocalizations &l10n)
{
    const auto failure = failureOf(error);
    if (!failure) {
        return std::nullopt;
    }
    return messageOf(*failure, l10n);
}

std::optional<QString> networkErrorMessage(const std::exception_ptr &error, const AppLocalizations &l10n)
{
    // Null must be sorted out before the rethrow, which does not allow it.
    if (!error) {
        return std::nullopt;
    }
    // Rethrowing is the way to reach the object behind an exception_ptr. Exceptions not derived
    // from std::exception give none.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return networkErrorMessage(e, l10n);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace tovrin
