/*
 * Turns links pushed into the process-wide stream into calls with a subscription URL.
 * initAppLinksListen() connects one callback to the stream its source returns; each link received
 * then goes through handle(), which logs it redacted and passes on what installConfigUrl() finds.
 * The connection handle records whether the manager is listening, and destroy() cuts it.
 */
#include "common/system/link_manager.h"

#include "base/common_print.h"
#include "base/url_ext.h"

#include <QUrlQuery>

namespace tovrin {

AppLinkStream &AppLinkStream::platform()
{
    static AppLinkStream stream;
    return stream;
}

LinkManager::LinkManager()
    : LinkManager([] { return &AppLinkStream::platform(); })
{
}

LinkManager::LinkManager(StreamSource source)
    : source_(std::move(source))
{
}

LinkManager::~LinkManager()
{
    destroy();
}

LinkManager &LinkManager::instance()
{
    static LinkManager manager;
    return manager;
}

void LinkManager::initAppLinksListen(InstallConfig onInstallConfig)
{
    // Runs before the stream is checked, so a source that returns null leaves the manager not
    // listening rather than on its earlier connection.
    destroy();
    AppLinkStream *stream = source_();
    if (!stream) {
        return;
    }
    // The stream is also the context object, so the connection ends with it. The lambda owns the
    // callback and does not capture the manager.
    subscription_ = QObject::connect(stream, &AppLinkStream::linkReceived, stream,
        [callback = std::move(onInstallConfig)](const QUrl &link) { handle(link, callback); });
}

void LinkManager::destroy()
{
    if (subscription_) {
        QObject::disconnect(subscription_);
    }
    subscription_ = {};
}

bool LinkManager::isListening() const
{
    return static_cast<bool>(subscription_);
}

void LinkManager::handle(const QUrl &link, const InstallConfig &onInstallConfig)
{
    commonPrint.log(QStringLiteral("onAppLink: ") + redactedUrl(link));
    if (!isOwnScheme(link)) {
        commonPrint.log(QStringLiteral("onAppLink: ignored, the scheme is not ") + QLatin1String(kAppLinkScheme));
        return;
    }
    if (const auto url = installConfigUrl(link)) {
        if (onInstallConfig) {
            onInstallConfig(*url);
        }
    }
}

bool LinkManager::isOwnScheme(const QUrl &link)
{
    return link.scheme().compare(QLatin1String(kAppLinkScheme), Qt::CaseInsensitive) == 0;
}

std::optional<QString> LinkManager::installConfigUrl(const QUrl &link)
{
    // Any page, file or script link can reach the reopen socket; only the
    // application's own links may lead to the install question.
    if (!isOwnScheme(link) || link.host() != u"install-config") {
        return std::nullopt;
    }
    // Decoding comes before trimming, so encoded blanks go too: "url=%20abc%20" gives "abc", and
    // "url=%20" ends up empty and counts as no value.
    const QString url = QUrlQuery(link).queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded).trimmed();
    if (url.isEmpty()) {
        return std::nullopt;
    }
    return url;
}

} // namespace tovrin
