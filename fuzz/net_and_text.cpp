#include "entries.h"

#include "base/string_ext.h"
#include "base/url_ext.h"
#include "common/net/body_decoding.h"
#include "common/net/request.h"
#include "common/system/link_manager.h"
#include "common/ui_text/input_entries.h"
#include "share_links.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QSet>
#include <QString>
#include <QUrl>

#include <stdexcept>

namespace tovrin::fuzz {

// The first byte picks the reader: list or map input.
void pastedInput(std::string_view input)
{
    if (input.empty()) {
        return;
    }
    const bool map = (static_cast<unsigned char>(input.front()) & 1) != 0;
    input.remove_prefix(1);
    if (map) {
        const auto parsed = parseMapInput(textOf(input), {QStringLiteral("taken")});
        for (const InputEntry &entry : parsed.values) {
            if (entry.key.isEmpty()) {
                fail("a map entry without a key was accepted");
            }
        }
    } else {
        const auto parsed = parseListInput(textOf(input));
        for (const QString &value : parsed.values) {
            if (value.isEmpty()) {
                fail("an empty list value was accepted");
            }
        }
    }
}

void dispositionFileName(std::string_view input)
{
    try {
        (void)getFileNameForDisposition(textOf(input));
    } catch (const std::invalid_argument &) {
    }
}

// The whole handling of a link up to the profile request it would make: the
// subscription address taken from the link, then (unless it is a share link,
// which goes to the core) the address and headers of the download.
void deepLink(std::string_view input)
{
    const QUrl link(textOf(input));
    LinkManager::handle(link, [](const QString &url) {
        if (url.isEmpty() || url.trimmed() != url) {
            fail("an install-config link gave an empty or untrimmed address");
        }
        if (StringExtension::isShareLink(url)) {
            return;
        }
        try {
            const DownloadTarget target = requestTarget(url);
            if (!target.uri.userInfo().isEmpty()) {
                fail("a download address keeps its user information", url.toStdString());
            }
            if ((target.uri.scheme() != u"http" && target.uri.scheme() != u"https") || target.uri.host().isEmpty()) {
                fail("a download would go to an address that is no web address", url.toStdString());
            }
            QNetworkRequest request(target.uri);
            for (const auto &[name, value] : target.headers) {
                request.setRawHeader(name, value);
            }
        } catch (const UrlFormatError &) {
        }
    });
}

// The inflater never fails on bad data, and never returns more than its limit.
// Inputs and the limit are kept small: a bomb that fills a larger limit only
// repeats the same steps, and each run must stay cheap to fuzz fast.
void unlabelledBody(std::string_view input)
{
    constexpr std::size_t largestInput = 1 << 14;
    if (input.size() > largestInput) {
        return;
    }
    const QByteArray bytes(input.data(), static_cast<qsizetype>(input.size()));
    constexpr qsizetype limit = 1 << 16;
    const QByteArray out = decompressUnlabeled(bytes, limit);
    if (out.size() > limit && out != bytes) {
        fail("the inflater went past its limit");
    }
}

// The stand-in core's share-link reader: every proxy it gives has a server
// and a port within 1-65535.
void shareLink(std::string_view input)
{
    const Json proxies = standin::decodeShareLink(textOf(input));
    if (!proxies.is_array()) {
        fail("share links gave no list", proxies.dump());
    }
    for (const Json &proxy : proxies) {
        const Json port = proxy.value("port", Json());
        const Json server = proxy.value("server", Json());
        if (!port.is_number_integer() || port.get<std::int64_t>() < 1 || port.get<std::int64_t>() > 65535
            || !server.is_string() || server.get_ref<const std::string &>().empty()) {
            fail("a share link gave a proxy without a server or a usable port", proxy.dump());
        }
    }
}

} // namespace tovrin::fuzz
