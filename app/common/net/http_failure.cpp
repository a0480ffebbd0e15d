/*
 * Turns the ways a download can end badly into one exception type with a kind, a detail and, for
 * bad responses, the server's answer. The public constructor and both factories end in the private
 * constructor, which builds the what() text once; the compact text is built on demand. Errors
 * reported by Qt are first sorted into a kind by a single switch.
 */
#include "common/net/http_failure.h"

namespace tovrin {

namespace {

// Builds the long text. A 404 answer gives "HttpFailure(badResponse, HTTP 404)", and a timeout of
// 30000 ms gives "HttpFailure(timeout): the download did not finish within 30000 ms".
QString describe(HttpFailureKind kind, const QString &detail, const std::optional<HttpResponse> &response)
{
    QString text = QStringLiteral("HttpFailure(") + toWord(kind);
    if (response) {
        text += QStringLiteral(", HTTP ") + QString::number(response->statusCode);
    }
    text += u')';
    if (!detail.isEmpty()) {
        text += QStringLiteral(": ") + detail;
    }
    return text;
}

} // namespace

std::optional<QByteArray> HttpResponse::header(QByteArrayView name) const
{
    // Scans in the stored order, so the first of several equal names wins. A header sent with an
    // empty value is returned as an empty array, which differs from no value.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

QString toWord(HttpFailureKind kind)
{
    switch (kind) {
    case HttpFailureKind::timeout:
        return QStringLiteral("timeout");
    case HttpFailureKind::hostLookup:
        return QStringLiteral("hostLookup");
    case HttpFailureKind::connection:
        return QStringLiteral("connection");
    case HttpFailureKind::tls:
        return QStringLiteral("tls");
    case HttpFailureKind::cancelled:
        return QStringLiteral("cancelled");
    case HttpFailureKind::badResponse:
        return QStringLiteral("badResponse");
    // Leaves the switch instead of returning, so a value outside the enumeration also ends as
    // "unknown". Without a default label, compilers can warn when a new kind is missing here.
    case HttpFailureKind::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

HttpFailure::HttpFailure(HttpFailureKind kind, QString detail)
    : HttpFailure(kind, std::move(detail), std::nullopt)
{
}

HttpFailure::HttpFailure(HttpFailureKind kind, QString detail, std::optional<HttpResponse> response)
    : std::runtime_error(describe(kind, detail, response).toStdString())
    , kind_(kind)
    , detail_(std::move(detail))
    , response_(std::move(response))
{
}

HttpFailure HttpFailure::badResponse(HttpResponse response)
{
    // The only place that passes a response on, so statusCode() is empty for failures made in
    // other ways, even when their kind is badResponse.
    return HttpFailure(HttpFailureKind::badResponse, {}, std::move(response));
}

HttpFailure HttpFailure::timedOut(int limitMs)
{
    return HttpFailure(
        HttpFailureKind::timeout, QStringLiteral("the download did not finish within %1 ms").arg(limitMs));
}

std::optional<int> HttpFailure::statusCode() const
{
    if (response_) {
        return response_->statusCode;
    }
    return std::nullopt;
}

// Leaves the detail out, unlike what(), so text from the network layer does not reach compact
// messages.
QString HttpFailure::compactText() const
{
    QString text = QStringLiteral("HttpFailure(") + toWord(kind_);
    if (response_) {
        text += QStringLiteral(", HTTP ") + QString::number(response_->statusCode);
    }
    return text + u')';
}

HttpFailureKind httpFailureKindOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return HttpFailureKind::timeout;
    case QNetworkReply::HostNotFoundError:
        return HttpFailureKind::hostLookup;
    case QNetworkReply::SslHandshakeFailedError:
        return HttpFailureKind::tls;
    case QNetworkReply::OperationCanceledError:
        return HttpFailureKind::cancelled;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    // Redirect trouble counts as a connection failure, although a server did answer.
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
        return HttpFailureKind::connection;
    // Qt's errors for HTTP statuses, such as ContentNotFoundError for 404, land here too. This
    // function never returns badResponse; that kind comes with a response through the factory.
    default:
        return HttpFailureKind::unknown;
    }
}

} // namespace tovrin
