#pragma once

#include "common/net/http_failure.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QPointer>
#include <QString>

#include <chrono>

class QNetworkReply;

namespace tovrin {

/// @brief An HTTP client of the service: one network manager with default
/// headers, a connect limit (until the request has been sent), a receive
/// limit (the longest silence while the answer comes in), a total limit (the
/// two together, at most 30 s, so a server that drips its answer cannot hold
/// a request open) and a cap on the answer's body (8 MiB).
///
/// Its proxy follows the download client's rules (direct for 127.0.0.1, the
/// environment's proxy while the proxy is off, the core's mixed port while it
/// runs). Certificates are always verified: sign-ins and tokens never go to a
/// server that fails verification, whatever the download setting says. Use
/// on the UI thread.
class ServiceHttpClient {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    static constexpr std::chrono::milliseconds maxTotalLimit{30'000};
    static constexpr qint64 defaultBodyCap = 8 * 1024 * 1024;

    ServiceHttpClient(std::chrono::milliseconds connectLimit, std::chrono::milliseconds receiveLimit, Headers headers);
    ~ServiceHttpClient();
    ServiceHttpClient(const ServiceHttpClient &) = delete;
    ServiceHttpClient &operator=(const ServiceHttpClient &) = delete;

    /// Tests shorten the limits.
    void setLimits(std::chrono::milliseconds connectLimit, std::chrono::milliseconds receiveLimit);
    [[nodiscard]] std::chrono::milliseconds connectLimit() const { return connectLimit_; }
    [[nodiscard]] std::chrono::milliseconds receiveLimit() const { return receiveLimit_; }
    /// The connect and receive limits together, at most maxTotalLimit.
    [[nodiscard]] std::chrono::milliseconds totalLimit() const;
    /// Tests lower the cap.
    void setBodyCap(qint64 bytes) { bodyCap_ = bytes; }
    [[nodiscard]] qint64 bodyCap() const { return bodyCap_; }
    void setDefaultHeaders(Headers headers) { headers_ = std::move(headers); }

    /// Starts a request (GET without a body, else the method with the body)
    /// and returns its reply, owned by the caller; the limits abort it.
    [[nodiscard]] QNetworkReply *start(
        const QByteArray &method, const QString &url, const QByteArray &body = {}, const Headers &headers = {});

    /// The answer of a finished reply: its status and body for a status of
    /// 200 to 299; otherwise throws HttpFailure (a bad response keeps status,
    /// headers and body; a time limit gives a timeout, the body cap an
    /// unknown failure, each with its own detail; an abort a cancellation).
    [[nodiscard]] static HttpResponse outcome(QNetworkReply &reply);

    /// Requests started here that have not finished yet (a finished one
    /// has resumed its waiter).
    [[nodiscard]] int unfinishedReplies() const;

    /// start() and outcome() as one awaitable call.
    [[nodiscard]] QCoro::Task<HttpResponse> send(
        QByteArray method, QString url, QByteArray body = {}, Headers headers = {});

private:
    QNetworkAccessManager &manager();

    std::chrono::milliseconds connectLimit_;
    std::chrono::milliseconds receiveLimit_;
    qint64 bodyCap_ = defaultBodyCap;
    Headers headers_;
    /// Owned by the application object when there is one, so that it goes
    /// before the application does; else by this client.
    QPointer<QNetworkAccessManager> manager_;
};

} // namespace tovrin
