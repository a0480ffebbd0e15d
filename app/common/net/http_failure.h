#pragma once

#include "base/common_print.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tovrin {

/// @brief The answer of a download: status, headers and body.
/// Header names keep the server's spelling; header() ignores case.
struct HttpResponse {
    int statusCode = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    /// The address that answered, after redirects, without user information.
    QString url;
    QByteArray body;

    /// The first header of that name (case ignored), or no value.
    [[nodiscard]] std::optional<QByteArray> header(QByteArrayView name) const;
    /// The body decoded as UTF-8 (malformed sequences become U+FFFD).
    [[nodiscard]] QString text() const { return QString::fromUtf8(body); }
};

/// How a download failed. The error texts shown to the user are chosen by kind.
enum class HttpFailureKind {
    timeout, ///< the whole download took longer than its limit
    hostLookup, ///< the host name could not be resolved
    connection, ///< refused, reset or broken connection, proxy trouble, HTTP protocol errors
    tls, ///< handshake or certificate failure
    cancelled, ///< the request was cancelled by the application
    badResponse, ///< the server answered with a status outside 200 to 299
    unknown, ///< anything else; detail says what
};

/// "timeout", "hostLookup", ... as written in compact texts.
[[nodiscard]] QString toWord(HttpFailureKind kind);

/// The kind of a failure the network layer reported. Shared by every HTTP
/// client of the app, so that one error always gets the same text.
[[nodiscard]] HttpFailureKind httpFailureKindOf(QNetworkReply::NetworkError error);

/// @brief A failed download.
///
/// Carries the kind, the HTTP status and response for bad responses, and a
/// detail from the network layer for the other kinds. Neither the text nor the
/// compact text holds the URL: subscription URLs carry tokens and passwords.
/// compactError() of it gives "HttpFailure(<kind>[, HTTP <status>])".
class HttpFailure : public std::runtime_error, public CompactDescribedError {
public:
    HttpFailure(HttpFailureKind kind, QString detail = {});
    /// A bad response; the response keeps status, headers and body.
    static HttpFailure badResponse(HttpResponse response);
    static HttpFailure timedOut(int limitMs);

    [[nodiscard]] HttpFailureKind kind() const { return kind_; }
    /// The HTTP status of a bad response.
    [[nodiscard]] std::optional<int> statusCode() const;
    [[nodiscard]] const std::optional<HttpResponse> &response() const { return response_; }
    /// The network layer's description, without the URL; may be empty.
    [[nodiscard]] const QString &detail() const { return detail_; }

    [[nodiscard]] QString compactText() const override;

private:
    HttpFailure(HttpFailureKind kind, QString detail, std::optional<HttpResponse> response);

    HttpFailureKind kind_;
    QString detail_;
    std::optional<HttpResponse> response_;
};

} // namespace tovrin
