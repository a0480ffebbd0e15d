#pragma once

#include "base/url_ext.h"
#include "common/net/global_state_ua.h"
#include "common/net/http_failure.h"
#include "common/net/http_overrides.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace tovrin {

/// What a download of `url` requests first: the address without user
/// information and the headers that carry it. Throws UrlFormatError for text
/// that is no http or https URL with a host.
[[nodiscard]] DownloadTarget requestTarget(const QString &url);

/// @brief The download client of everything the user points the application
/// at: subscriptions, scripts, icon sets.
///
/// One network manager serves every download. Each request picks its proxy
/// when it is opened (direct for 127.0.0.1, the environment's proxy while the
/// proxy is off, the core's mixed port while it runs) and always carries the
/// user agent of the global state. A download has a limit for the whole
/// transfer (20 s) and for the body (64 MiB), follows up to five redirects
/// to http(s) addresses, and fails with HttpFailure; a status outside 200 to
/// 299 is a bad response.
/// User information in the URL becomes an "authorization: Basic" header and
/// never leaves it for another host. Use on the UI thread.
class Request {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeLimit{20'000};
    static constexpr int kMaxRedirects = 5;
    /// The largest body a download takes; past it the download fails.
    static constexpr qint64 kDefaultBodyLimit = 64 * 1024 * 1024;

    Request();
    ~Request();
    Request(const Request &) = delete;
    Request &operator=(const Request &) = delete;

    /// The global `request`, made on first use.
    static Request &instance();

    /// The reader hand-over of the start-up code; null goes back to direct.
    void setReader(std::shared_ptr<const ProxyLookupReader> reader);
    /// The reader handed over, or null; safe on any thread.
    [[nodiscard]] std::shared_ptr<const ProxyLookupReader> reader() const;
    /// Where the user agent comes from; without one the application's own.
    void setUserAgentSource(std::shared_ptr<const GlobalStateUa> source);
    /// Limit of one whole download (tests shorten it).
    void setTimeLimit(std::chrono::milliseconds limit);
    [[nodiscard]] std::chrono::milliseconds timeLimit() const { return timeLimit_; }
    /// Largest body in bytes, announced or received (tests lower it).
    void setBodyLimit(qint64 bytes);
    [[nodiscard]] qint64 bodyLimit() const { return bodyLimit_; }

    /// Downloads the URL; on failure logs "getFileResponseForUrl error
    /// <short error>" and rethrows. Throws HttpFailure, UrlFormatError.
    QCoro::Task<HttpResponse> getFileResponseForUrl(QString url);
    /// The same with a smaller body limit for this download alone.
    QCoro::Task<HttpResponse> getFileResponseForUrl(QString url, qint64 bodyLimit);
    /// The same for text bodies (HttpResponse::text()); its own log line.
    QCoro::Task<HttpResponse> getTextResponseForUrl(QString url);

    /// The user agent the next request sends.
    [[nodiscard]] QString currentUserAgent() const;

    /// A network manager owned by `parent` with this client's proxy rules
    /// and the certificate rule of its kind (see
    /// PondrelHttpOverrides::createHttpClient).
    [[nodiscard]] QNetworkAccessManager *createClient(HttpClientKind kind, QObject *parent) const;

    /// Gives another network manager of the application's own HTTP the same
    /// proxy rules as downloads (the reader handed over here decides) and
    /// the same answer to proxy challenges.
    void installProxyRules(QNetworkAccessManager &manager) const;
    /// Adds the proxy's credentials up front to a plain-http request that
    /// goes through the proxy: the network layer does not answer a 407 there.
    void addProxyAuthorization(QNetworkRequest &request) const;

private:
    struct Shared;

    QCoro::Task<HttpResponse> download(QString url, qint64 bodyLimit);
    QNetworkAccessManager &manager();

    std::shared_ptr<Shared> shared_;
    /// Owned by the application object when there is one, so that it goes
    /// before the application does; else by this client.
    QPointer<QNetworkAccessManager> manager_;
    std::chrono::milliseconds timeLimit_ = kDefaultTimeLimit;
    qint64 bodyLimit_ = kDefaultBodyLimit;
};

/// @brief What a download does with one answer that may be a redirect.
struct RedirectStep {
    /// Where to go next, without user information; none when the answer is
    /// not followed (and so counts as a bad response).
    std::optional<QUrl> next;
    /// The authorization header stays behind: the next address is another
    /// origin (scheme, host or port).
    bool dropAuthorization = false;

    bool operator==(const RedirectStep &) const = default;
};

/// Follows 301, 302, 303, 307 and 308 with a Location that resolves against
/// the current address to an http(s) address with a host; never from https
/// to http, and not once `followed` redirects reach Request::kMaxRedirects.
[[nodiscard]] RedirectStep redirectStep(
    const QUrl &current, int status, const std::optional<QByteArray> &location, int followed);

/// The global `request`.
inline Request &request()
{
    return Request::instance();
}

} // namespace tovrin
