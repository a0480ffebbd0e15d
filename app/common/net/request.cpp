/*
 * Downloads http and https addresses through one lazily made network manager and follows redirects
 * by hand. The public download calls log and rethrow what download() throws; download() opens one
 * reply per hop, waits for it, then moves on through redirectStep(), fails, or returns headers and
 * body. Proxy and certificate decisions are taken in network manager callbacks, which look up the
 * current reader in a mutex-guarded Shared block each time they run. They hold that block weakly,
 * so a manager that outlives its client falls back to direct connections and the checking
 * certificate rule.
 */
#include "common/net/request.h"

#include "base/app_version.h"
#include "base/common_print.h"
#include "base/string_ext.h"
#include "base/url_ext.h"
#include "common/net/capped_body.h"
#include "common/net/reply_end.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>

#include <QDeadlineTimer>

namespace tovrin {

namespace {

QString packageUa()
{
    return PackageInfoExtension::ua(appVersion());
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(a.scheme() == u"https" ? 443 : 80) == b.port(b.scheme() == u"https" ? 443 : 80);
}

void requireHttp(const QUrl &url)
{
    if (url.scheme() != u"http" && url.scheme() != u"https") {
        throw UrlFormatError("only http and https addresses can be downloaded");
    }
    if (url.host().isEmpty()) {
        throw UrlFormatError("the address has no host");
    }
}

/// The network layer's message without the address it was asked for.
QString scrubbedErrorText(const QNetworkReply &reply, const QUrl &url)
{
    QString text = reply.errorString();
    // The message may spell the address in more than one way, so each form is replaced. An empty
    // form is skipped because QString::replace() with an empty search text would insert the
    // replacement between all characters.
    for (const QString &form : {url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString()}) {
        if (!form.isEmpty()) {
            text.replace(form, redactedUrl(url));
        }
    }
    return text.trimmed();
}

HttpResponse responseOf(QNetworkReply &reply, int status, const QUrl &url)
{
    HttpResponse response;
    response.statusCode = status;
    for (const auto &pair : reply.rawHeaderPairs()) {
        response.headers.append(pair);
    }
    response.url = url.toString(QUrl::FullyEncoded);
    return response;
}

/// Deletes a reply later, aborting it first when it is still running.
struct ReplyDeleter {
    // Deletion is deferred because the owner may let go of the reply while one of its signals is
    // still being delivered.
    void operator()(QNetworkReply *reply) const
    {
        if (reply) {
            if (reply->isRunning()) {
                reply->abort();
            }
            reply->deleteLater();
        }
    }
};

} // namespace

// State kept apart from Request so that network manager callbacks can hold it weakly and outlive
// the client. The mutex guards both pointers, not the objects they point to.
struct Request::Shared {
    mutable QMutex mutex;
    std::shared_ptr<const ProxyLookupReader> reader;
    std::shared_ptr<const GlobalStateUa> ua;

    std::shared_ptr<const ProxyLookupReader> currentReader() const
    {
        // The pointer is copied under the lock and used outside it; the copy keeps the reader
        // alive even if setReader() replaces it meanwhile.
        QMutexLocker lock(&mutex);
        return reader;
    }

    /// Until the reader is handed over, downloads go direct.
    QString proxyRuleFor(const QUrl &url) const
    {
        const auto current = currentReader();
        return current ? PondrelHttpOverrides::findProxyForReader(*current, url) : QStringLiteral("DIRECT");
    }
};

namespace {

/// Asked by the network manager for every request it opens.
class ReaderProxyFactory : public QNetworkProxyFactory {
public:
    explicit ReaderProxyFactory(std::function<QString(const QUrl &)> rule)
        : rule_(std::move(rule))
    {
    }

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        return {PondrelHttpOverrides::proxyForRule(rule_(query.url()))};
    }

private:
    std::function<QString(const QUrl &)> rule_;
};

} // namespace

Request::Request()
    : shared_(std::make_shared<Shared>())
{
}

Request::~Request()
{
    // The pointer is already null when the application object has deleted the manager, so nothing
    // is deleted twice.
    delete manager_.data();
}

Request &Request::instance()
{
    static Request client;
    return client;
}

void Request::setReader(std::shared_ptr<const ProxyLookupReader> reader)
{
    QMutexLocker lock(&shared_->mutex);
    shared_->reader = std::move(reader);
}

std::shared_ptr<const ProxyLookupReader> Request::reader() const
{
    return shared_->currentReader();
}

void Request::setUserAgentSource(std::shared_ptr<const GlobalStateUa> source)
{
    QMutexLocker lock(&shared_->mutex);
    shared_->ua = std::move(source);
}

void Request::setTimeLimit(std::chrono::milliseconds limit)
{
    // A download reads the limit once at its start, so a change applies to later downloads only.
    timeLimit_ = limit;
}

void Request::setBodyLimit(qint64 bytes)
{
    bodyLimit_ = bytes;
}

RedirectStep redirectStep(const QUrl &current, int status, const std::optional<QByteArray> &location, int followed)
{
    // With a maximum of 5, calls with followed 0 to 4 may go on and followed 5 is refused, so one
    // download sends at most six requests.
    if (!isRedirect(status) || followed >= Request::kMaxRedirects || !location || location->isEmpty()) {
        return {};
    }
    QUrl next = current.resolved(QUrl::fromEncoded(*location));
    const bool web = next.scheme() == u"http" || next.scheme() == u"https";
    const bool downgrade = current.scheme() == u"https" && next.scheme() == u"http";
    if (!next.isValid() || !web || next.host().isEmpty() || downgrade) {
        return {};
    }
    // A login written into the Location header is dropped, so a redirect cannot supply credentials
    // of its own.
    next.setUserInfo(QString());
    // Credentials meant for one server never travel to another.
    return {next, !sameOrigin(current, next)};
}

QString Request::currentUserAgent() const
{
    // Only the copy happens under the lock. The mutex is not recursive, so calling ua() while
    // holding it would deadlock if the source came back to this client.
    std::shared_ptr<const GlobalStateUa> source;
    {
        QMutexLocker lock(&shared_->mutex);
        source = shared_->ua;
    }
    return source ? source->ua() : packageUa();
}

QNetworkAccessManager &Request::manager()
{
    // The pointer also turns null when the application object deletes the manager, in which case
    // the next download makes a new one. Without an application object the parent is null and the
    // destructor frees it.
    if (!manager_) {
        manager_ = createClient(HttpClientKind::download, QCoreApplication::instance());
    }
    return *manager_;
}

namespace {

/// The rule while no reader has been handed over: check every certificate.
class RequestCheckingReader final : public ProxyLookupReader {
public:
    [[nodiscard]] bool isProxyRunning() const override { return false; }
    [[nodiscard]] QStringList inboundCredentials() const override { return {}; }
    [[nodiscard]] int mixedPort() const override { return 0; }
};

} // namespace

QNetworkAccessManager *Request::createClient(HttpClientKind kind, QObject *parent) const
{
    auto *manager = new QNetworkAccessManager(parent);
    installProxyRules(*manager);
    // The handler captures the shared state weakly instead of this, since the manager belongs to
    // parent and may outlive the client. The reader is fetched at each error, so a later
    // setReader() also affects managers made earlier.
    std::weak_ptr<Shared> shared = shared_;
    QObject::connect(manager, &QNetworkAccessManager::sslErrors, manager,
        [kind, shared](QNetworkReply *reply, const QList<QSslError> &errors) {
            // The first error that names a certificate decides which one is judged; the peer's own
            // certificate is the fallback when no error carries one.
            QSslCertificate certificate = reply->sslConfiguration().peerCertificate();
            for (const QSslError &error : errors) {
                if (!error.certificate().isNull()) {
                    certificate = error.certificate();
                    break;
                }
            }
            const QUrl url = reply->url();
            const int port = url.port(url.scheme() == u"http" ? 80 : 443);
            const RequestCheckingReader checking;
            const auto state = shared.lock();
            const auto reader = state ? state->currentReader() : nullptr;
            // The sign-in and the password never go to a server that fails
            // verification: the setting covers downloads only.
            const ProxyLookupReader &rule = kind == HttpClientKind::download && reader
                ? static_cast<const ProxyLookupReader &>(*reader)
                : checking;
            // The errors have to be ignored inside this handler, while the handshake waits on it.
            // Returning without doing so makes the connection fail.
            if (PondrelHttpOverrides::allowBadCertificateForReader(rule, certificate, url.host(), port)) {
                reply->ignoreSslErrors(errors);
            }
        });
    return manager;
}

void Request::installProxyRules(QNetworkAccessManager &manager) const
{
    std::weak_ptr<Shared> shared = shared_;
    // The manager takes ownership of the factory. The rule is evaluated per query, so a changed
    // reader applies without reinstalling anything.
    manager.setProxyFactory(new ReaderProxyFactory([shared](const QUrl &url) {
        const auto state = shared.lock();
        return state ? state->proxyRuleFor(url) : QStringLiteral("DIRECT");
    }));
    // The network layer asks for proxy credentials on a challenge even when
    // the proxy carries them; answer once per challenge so that wrong
    // credentials end in a 407 instead of a loop.
    QObject::connect(&manager, &QNetworkAccessManager::proxyAuthenticationRequired,
        [](const QNetworkProxy &proxy, QAuthenticator *authenticator) {
            if (proxy.user().isEmpty() || authenticator->user() == proxy.user()) {
                return;
            }
            authenticator->setUser(proxy.user());
            authenticator->setPassword(proxy.password());
        });
}

void Request::addProxyAuthorization(QNetworkRequest &request) const
{
    const QUrl url = request.url();
    // An https request travels through a tunnel, so a header set here would reach the destination
    // server and give it the proxy's password.
    if (url.scheme() != u"http") {
        return;
    }
    const QNetworkProxy proxy = PondrelHttpOverrides::proxyForRule(shared_->proxyRuleFor(url));
    if (proxy.type() == QNetworkProxy::HttpProxy && !proxy.user().isEmpty()) {
        // User "u" with password "p" is joined to "u:p" and sent as "Basic dTpw".
        request.setRawHeader(
            "Proxy-Authorization", "Basic " + (proxy.user() + u':' + proxy.password()).toUtf8().toBase64());
    }
}

QCoro::Task<HttpResponse> Request::getFileResponseForUrl(QString url)
{
    return getFileResponseForUrl(std::move(url), bodyLimit_);
}

QCoro::Task<HttpResponse> Request::getFileResponseForUrl(QString url, qint64 bodyLimit)
{
    try {
        // The argument can lower the client's limit but not raise it: with 64 MiB set, asking for
        // 100 MiB still gives 64 MiB. Awaiting inside the try matters, because a task returned
        // unawaited would deliver its exception past the catch.
        co_return co_await download(url, std::min(bodyLimit, bodyLimit_));
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("getFileResponseForUrl error ") + compactError(error));
        throw;
    }
}

QCoro::Task<HttpResponse> Request::getTextResponseForUrl(QString url)
{
    try {
        co_return co_await download(url, bodyLimit_);
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("getTextResponseForUrl error ") + compactError(error));
        throw;
    }
}

DownloadTarget requestTarget(const QString &url)
{
    DownloadTarget target = downloadTarget(url);
    // Throws before a request is opened, so an unusable address causes no network traffic.
    requireHttp(target.uri);
    return target;
}

QCoro::Task<HttpResponse> Request::download(QString url, qint64 bodyLimit)
{
    const DownloadTarget target = requestTarget(url);

    const int limitMs = static_cast<int>(timeLimit_.count());
    // One deadline covers all hops. With a 20 s limit, a first hop that takes 12 s leaves 8 s for
    // everything after it.
    QDeadlineTimer deadline(timeLimit_);
    QUrl current = target.uri;
    QList<QPair<QByteArray, QByteArray>> headers = target.headers;
    QNetworkAccessManager &network = manager();

    for (int redirects = 0;; ++redirects) {
        QNetworkRequest networkRequest(current);
        // Redirects come back to this loop so that redirectStep() can vet each address and the
        // authorization header can be removed before the next request.
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // Nothing carries over between downloads: no cookies, no cached logins.
        networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        networkRequest.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
        networkRequest.setHeader(QNetworkRequest::UserAgentHeader, currentUserAgent());
        for (const auto &[name, value] : headers) {
            networkRequest.setRawHeader(name, value);
        }
        addProxyAuthorization(networkRequest);
        CappedBody::prepare(networkRequest);

        // From here each way out of the hop, by throw, continue or return, passes the reply to
        // ReplyDeleter.
        std::unique_ptr<QNetworkReply, ReplyDeleter> reply(network.get(networkRequest));
        bool timedOut = false;
        QTimer limit;
        limit.setSingleShot(true);
        QPointer<QNetworkReply> watched = reply.get();
        // The timer is declared after timedOut and the reply, so it is destroyed before them and
        // the captured reference stays valid. Aborting finishes the reply, which ends the wait
        // below.
        QObject::connect(&limit, &QTimer::timeout, reply.get(), [&timedOut, watched] {
            timedOut = true;
            if (watched) {
                watched->abort();
            }
        });
        limit.start(std::max<qint64>(0, deadline.remainingTime()));
        // A body past the limit (announced, arriving or decoded) stops the
        // download before it fills memory; so does one that cannot be decoded.
        // Shared: the reply may still signal while this frame unwinds.
        const auto tooLarge = std::make_shared<bool>(false);
        const auto stop = [tooLarge, watched] {
            // The flag is set before abort(), which emits signals synchronously and could
            // otherwise enter this function again.
            if (!*tooLarge) {
                *tooLarge = true;
                if (watched) {
                    watched->abort();
                }
            }
        };
        QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [watched, stop, bodyLimit] {
            // A length equal to the limit passes; one byte more stops the download.
            const QVariant length = watched ? watched->header(QNetworkRequest::ContentLengthHeader) : QVariant();
            if (length.isValid() && length.toLongLong() > bodyLimit) {
                stop();
            }
        });
        CappedBody &body = CappedBody::attach(*reply, bodyLimit, stop);
        const bool finished = co_await finishedOrGone(reply.get());
        // The reply must be released here, or its deleter would call into an object that no longer
        // exists.
        if (!finished) {
            // Deleted with the network manager as this client went.
            (void)reply.release();
            throw HttpFailure(HttpFailureKind::cancelled, QStringLiteral("the client went before the answer came"));
        }
        limit.stop();
        // The last bytes may still pass the limit.
        QByteArray bytes = body.take();

        // These flags are examined before the reply's own error: an abort made here looks like an
        // ordinary cancellation there, and the real cause would be lost.
        if (timedOut) {
            throw HttpFailure::timedOut(limitMs);
        }
        if (body.undecodable()) {
            throw HttpFailure(
                HttpFailureKind::connection, QStringLiteral("the answer's content encoding is unknown or broken"));
        }
        if (*tooLarge) {
            throw HttpFailure(HttpFailureKind::unknown,
                QStringLiteral("the answer is larger than the limit of %1 bytes").arg(bodyLimit));
        }
        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Status 0 stands for no HTTP answer at all, such as a failed connection; that case skips
        // the status check and is reported through the reply's error.
        const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
        const bool answered = statusAttribute.isValid() && status > 0;

        // This comes before the error check because the network layer also reports statuses such
        // as 404 as errors. Testing the status first keeps the answer's headers and body in the
        // failure.
        if (answered && (status < 200 || status > 299)) {
            HttpResponse response = responseOf(*reply, status, current);
            const RedirectStep step = redirectStep(current, status, response.header("location"), redirects);
            if (step.next) {
                if (step.dropAuthorization) {
                    // The header leaves the list for good: a chain from a to b and back to a
                    // reaches a the second time without it.
                    headers.removeIf([](const auto &header) {
                        return header.first.compare("authorization", Qt::CaseInsensitive) == 0;
                    });
                }
                current = *step.next;
                continue;
            }
            // Redirects that are not followed end here too, as bad responses with their 3xx
            // status.
            response.body = std::move(bytes);
            throw HttpFailure::badResponse(std::move(response));
        }
        if (reply->error() != QNetworkReply::NoError) {
            throw HttpFailure(httpFailureKindOf(reply->error()), scrubbedErrorText(*reply, current));
        }
        if (body.cutShort()) {
            throw HttpFailure(HttpFailureKind::connection, CappedBody::cutShortText());
        }
        HttpResponse response = responseOf(*reply, status, current);
        response.body = std::move(bytes);
        co_return response;
    }
}

} // namespace tovrin
