/*
 * Sends HTTP requests through one lazily made network manager and turns each finished reply into
 * an HttpResponse or a thrown HttpFailure. send starts the request, suspends until the reply
 * finishes or is destroyed, and hands a finished one to outcome. In between, the reply itself
 * carries the state: its timers are its children, and the first limit to expire leaves its name in
 * a property before aborting. outcome reads that property to tell a timeout or an oversized body
 * from a plain network error.
 */
#include "tovrin/service_http_client.h"

#include "common/net/capped_body.h"
#include "common/net/reply_end.h"
#include "common/net/request.h"

#include <algorithm>

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <memory>

namespace tovrin {

namespace {

/// Set on a reply that one of the limits aborted.
constexpr const char *kLimitProperty = "tovrinServiceLimit";

/// Deletes a reply later, aborting it first when it still runs.
struct ServiceReplyDeleter {
    void operator()(QNetworkReply *reply) const
    {
        if (reply != nullptr) {
            if (reply->isRunning()) {
                reply->abort();
            }
            // Deferred, so that the reply outlives the current call even when this runs inside one
            // of its own signals.
            reply->deleteLater();
        }
    }
};

} // namespace

ServiceHttpClient::ServiceHttpClient(
    std::chrono::milliseconds connectLimit, std::chrono::milliseconds receiveLimit, Headers headers)
    : connectLimit_(connectLimit)
    , receiveLimit_(receiveLimit)
    , headers_(std::move(headers))
{
}

ServiceHttpClient::~ServiceHttpClient()
{
    // The replies are children of the manager, so they go with it, and a send still waiting on one
    // ends with a cancelled failure. Before the first request manager_ is null and this does
    // nothing.
    delete manager_.data();
}

void ServiceHttpClient::setLimits(std::chrono::milliseconds connectLimit, std::chrono::milliseconds receiveLimit)
{
    // Requests already started keep their limits, since start hands these to the timers by value.
    connectLimit_ = connectLimit;
    receiveLimit_ = receiveLimit;
}

std::chrono::milliseconds ServiceHttpClient::totalLimit() const
{
    // For example, 5 s to connect and 20 s to receive give 25 s, or maxTotalLimit when that is
    // shorter.
    return std::min(connectLimit_ + receiveLimit_, maxTotalLimit);
}

QNetworkAccessManager &ServiceHttpClient::manager()
{
    if (!manager_) {
        manager_ = PondrelHttpOverrides::createHttpClient(HttpClientKind::service, QCoreApplication::instance());
    }
    return *manager_;
}

int ServiceHttpClient::unfinishedReplies() const
{
    if (!manager_) {
        return 0;
    }
    // A finished reply stays a child until its deferred deletion, so the count has to filter by
    // state.
    const QList<QNetworkReply *> replies = manager_->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly);
    return static_cast<int>(
        std::count_if(replies.begin(), replies.end(), [](const QNetworkReply *reply) { return !reply->isFinished(); }));
}

QNetworkReply *ServiceHttpClient::start(
    const QByteArray &method, const QString &url, const QByteArray &body, const Headers &headers)
{
    const QUrl address(url);
    QNetworkRequest networkRequest(address);
    // The service answers where it is asked; a redirect would carry the
    // sign-in somewhere else.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    networkRequest.setHeader(QNetworkRequest::UserAgentHeader, request().currentUserAgent());
    for (const auto &[name, value] : headers_) {
        networkRequest.setRawHeader(name, value);
    }
    // Set after the client's own headers, so a header given for this request replaces one of the
    // same name.
    for (const auto &[name, value] : headers) {
        networkRequest.setRawHeader(name, value);
    }
    request().addProxyAuthorization(networkRequest);
    CappedBody::prepare(networkRequest);

    QNetworkReply *reply = nullptr;
    if (method == "GET") {
        reply = manager().get(networkRequest);
    } else {
        reply = manager().sendCustomRequest(networkRequest, method, body);
    }

    // Qt has only an inactivity limit, so every limit runs on a timer of its
    // own; the total one is never restarted.
    auto *connectTimer = new QTimer(reply);
    auto *receiveTimer = new QTimer(reply);
    auto *totalTimer = new QTimer(reply);
    for (QTimer *timer : {connectTimer, receiveTimer, totalTimer}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    const auto expire = [reply](const char *which) {
        // The first limit to expire wins. Its name must be stored before the abort, because abort
        // emits finished and a waiter may then read the property at once.
        if (reply->property(kLimitProperty).isNull()) {
            reply->setProperty(kLimitProperty, QByteArray(which));
        }
        reply->abort();
    };
    QObject::connect(connectTimer, &QTimer::timeout, reply, [expire] { expire("connect"); });
    QObject::connect(receiveTimer, &QTimer::timeout, reply, [expire] { expire("receive"); });
    QObject::connect(totalTimer, &QTimer::timeout, reply, [expire] { expire("total"); });
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [connectTimer, receiveTimer, receive = receiveLimit_] {
        connectTimer->stop();
        receiveTimer->start(receive);
    });
    const auto stillReceiving = [receiveTimer] {
        // Progress restarts the receive limit with its full interval, which makes it a limit on
        // silence. The check keeps signals that come before requestSent, or after the reply has
        // finished, from starting it.
        if (receiveTimer->isActive()) {
            receiveTimer->start();
        }
    };
    // The whole body stays in memory until the caller reads it: a larger
    // answer than the cap is cut off as soon as it is announced or arrives.
    const qint64 cap = bodyCap_;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, expire, stillReceiving, cap] {
        stillReceiving();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // An announced length equal to the cap passes. Without a Content-Length header the value
        // is invalid, and the cap is left to CappedBody.
        if (length.isValid() && length.toLongLong() > cap) {
            expire("body");
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, stillReceiving);
    CappedBody::attach(*reply, cap, [expire] { expire("body"); });
    // A finished reply may wait before it is read; a timer firing then would mark a complete
    // answer as timed out.
    QObject::connect(reply, &QNetworkReply::finished, reply, [connectTimer, receiveTimer, totalTimer] {
        connectTimer->stop();
        receiveTimer->stop();
        totalTimer->stop();
    });
    connectTimer->start(connectLimit_);
    totalTimer->start(totalLimit());
    return reply;
}

HttpResponse ServiceHttpClient::outcome(QNetworkReply &reply)
{
    // First: the last bytes may still pass the cap.
    CappedBody *capped = CappedBody::of(reply);
    QByteArray body = capped != nullptr ? capped->take() : reply.readAll();
    const QByteArray limit = reply.property(kLimitProperty).toByteArray();
    if (capped != nullptr && capped->undecodable()) {
        throw HttpFailure(
            HttpFailureKind::connection, QStringLiteral("the answer's content encoding is unknown or broken"));
    }
    // Has to come before the general limit branch, which would report an oversized answer as a
    // timeout.
    if (limit == "body") {
        throw HttpFailure(HttpFailureKind::unknown, QStringLiteral("the answer is larger than the body limit"));
    }
    if (!limit.isEmpty()) {
        throw HttpFailure(HttpFailureKind::timeout,
            limit == "connect"       ? QStringLiteral("no connection within the connect limit")
                : limit == "receive" ? QStringLiteral("no answer within the receive limit")
                                     : QStringLiteral("no complete answer within the total limit"));
    }
    // Without an HTTP status this gives 0, which passes the status check below and leaves the
    // verdict to the network error.
    const QVariant statusAttribute = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    HttpResponse response;
    response.statusCode = status;
    for (const auto &pair : reply.rawHeaderPairs()) {
        response.headers.append(pair);
    }
    QUrl url = reply.url();
    url.setQuery(QString());
    response.url = url.toString(QUrl::FullyEncoded);
    // Checked before the network error, because Qt reports a 404 or 500 as an error too, and the
    // caller would lose the status, headers and body. A 302 also ends here, since redirects are
    // not followed.
    if (status > 0 && (status < 200 || status > 299)) {
        response.body = std::move(body);
        throw HttpFailure::badResponse(std::move(response));
    }
    if (reply.error() != QNetworkReply::NoError) {
        // The network layer's text may hold the address, and with it a token.
        throw HttpFailure(httpFailureKindOf(reply.error()));
    }
    // Catches a body that ended early although Qt reported no error, so that a partial answer is
    // not returned as a whole one.
    if (capped != nullptr && capped->cutShort()) {
        throw HttpFailure(HttpFailureKind::connection, CappedBody::cutShortText());
    }
    response.body = std::move(body);
    return response;
}

QCoro::Task<HttpResponse> ServiceHttpClient::send(QByteArray method, QString url, QByteArray body, Headers headers)
{
    std::unique_ptr<QNetworkReply, ServiceReplyDeleter> reply(start(method, url, body, headers));
    const bool finished = co_await finishedOrGone(reply.get());
    if (!finished) {
        // Deleted with the network manager as this client went.
        (void)reply.release();
        throw HttpFailure(HttpFailureKind::cancelled, QStringLiteral("the client went before the answer came"));
    }
    co_return outcome(*reply);
}

} // namespace tovrin
