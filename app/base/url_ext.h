#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>
#include <stdexcept>

namespace tovrin {

/// A "%" not followed by two hexadecimal digits.
class InvalidPercentEncoding : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

/// Text that is no URL, or a URL that cannot be downloaded. The message never
/// repeats the URL: it may carry tokens and passwords.
class UrlFormatError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

/// Decodes %XX sequences and reads the bytes as UTF-8 ("+" stays "+").
/// Throws InvalidPercentEncoding for a bad escape and std::invalid_argument
/// when the decoded bytes are not UTF-8.
[[nodiscard]] QString percentDecodeUtf8(const QString &text);

/// The text as a web URL: http, https or ftp with a host; a user name holding
/// a bare "@" (a mail address) is accepted too. No value otherwise.
[[nodiscard]] std::optional<QUrl> webUri(const QString &text);
/// True when webUri() gives a URL.
[[nodiscard]] bool isUrl(const QString &text);

/// Second parse for a user name holding a bare "@": every "@" before the last
/// one of the authority is written as "%40". No value when that does not help.
[[nodiscard]] std::optional<QUrl> parseWithBareAtInUserInfo(const QString &text);

/// One ":"-separated part of the user information, percent-decoded; a part
/// that is no valid percent-encoding stays as it is. Throws
/// std::invalid_argument when the decoded bytes are not UTF-8.
[[nodiscard]] QString decodeUserInfo(const QString &part);

/// @brief What to request for a URL.
struct DownloadTarget {
    /// Extra request headers ("authorization" for user information).
    QList<QPair<QByteArray, QByteArray>> headers;
    /// The URL to request, never with user information.
    QUrl uri;
};

/// Moves user information of the URL into an "authorization: Basic ..."
/// header. Throws UrlFormatError for text that is no URL, and for user
/// information that percent-decodes to bytes that are not UTF-8.
[[nodiscard]] DownloadTarget downloadTarget(const QString &url);

/// The URL for logs: scheme and host only (paths and queries carry tokens).
[[nodiscard]] QString redactedUrl(const QUrl &url);

} // namespace tovrin
