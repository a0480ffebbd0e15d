#pragma once

// Text forms and log lines must not carry secrets: these give the shapes that
// stand in for them. One table of words decides which keys name a secret,
// for the keys of configuration maps and of URL queries alike.

#include "base/json.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <string_view>

namespace tovrin {

/// @brief One entry of the table of secret key words.
struct SecretKeyWord {
    std::string_view word;
    /// The key must be the word itself, not merely hold it: "pass" would
    /// otherwise take "bypass", and "obfs" the obfuscation's plain options.
    bool whole = false;
};

/// A key names a secret when it contains one of these words, or is one of the
/// whole ones, compared without case: "uuid", "password", "passwd", "pass",
/// "private-key", "pre-shared-key", "psk", "auth-str", "obfs-password",
/// "obfs", "protocol-param", "auth", "token", "secret" of a proxy (in plugin
/// options and header maps too, with "Authorization" and "Cookie"), and
/// "token", "key", "sign", ... of a query.
inline constexpr std::array<SecretKeyWord, 13> secretKeyWords{{
    {"password"},
    {"passwd"},
    {"secret"},
    {"token"},
    {"key"},
    {"auth"},
    {"sign"},
    {"uuid"},
    {"psk"},
    {"cookie"},
    {"protocol-param"},
    {"pass", true},
    {"obfs", true},
}};

/// Whether the key names a secret (see secretKeyWords).
[[nodiscard]] bool namesSecret(QStringView key);
[[nodiscard]] bool namesSecret(std::string_view key);

/// "user:password" as "user:***"; a text without ':' as "***".
[[nodiscard]] QString maskedCredential(const QString &credential);
[[nodiscard]] QStringList maskedCredentials(const QStringList &credentials);

/// The text with every URL in it ("scheme://...") masked: its user
/// information, the values of query and fragment keys that name a secret, a
/// path segment of 8 or more characters after a segment that names a
/// subscription or a token ("link", "sub", "subscribe", "subscription",
/// "token"), and the whole body of a share link that carries its secrets
/// encoded ("vmess://", "ssr://", and "ss://" without user information)
/// become "***". A URL ends at white space, a quote or an angle bracket;
/// punctuation that closes a sentence or a text form (".,;:!?)]}") is not
/// part of it. Text without "://" comes back unchanged.
[[nodiscard]] QString maskedSecretText(const QString &text);

/// A log line with its secrets masked: the URLs as maskedSecretText(), then
/// the value of every "key: value" or "key=value" pair whose key names a
/// secret (quoted or not, as a program's own output or JSON writes them)
/// becomes "***". The value of an "Authorization", "Proxy-Authorization" or
/// "Cookie" header runs to the end of its line.
[[nodiscard]] QString maskedLogText(const QString &text);

/// A copy of a configuration tree for display: every non-empty value under a
/// key that names a secret becomes "***" (inside maps and lists under it too),
/// the texts of an "authentication" list are masked as credentials, and every
/// other text goes through maskedSecretText().
[[nodiscard]] Json maskedSecrets(const Json &tree);

/// The JSON text of maskedSecrets(tree): how a text form shows a tree.
[[nodiscard]] QString maskedJsonText(const Json &tree);

} // namespace tovrin
