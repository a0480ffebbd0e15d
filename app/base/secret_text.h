#pragma once

// Text forms and log lines must not carry secrets: these give the shapes that
// stand in for them. One table of words decides what is a secret: the keys
// of configuration maps, of URL queries and of log lines alike, and the words
// of paths and credentials around a token.

#include "base/json.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <string_view>

namespace tovrin {

/// What a word of the table of secrets names.
enum class SecretWordRole {
    /// A key whose value is a secret: in configuration maps, URL queries and
    /// fragments, "key: value" and "key=value" pairs of log lines and the
    /// "--key value" of a command line.
    key,
    /// A key whose value is a secret only where it has the shape of a UUID:
    /// the user id of VMess and VLESS, where other records keep numbers and
    /// names under the same key.
    uuidKey,
    /// A word whose next word is a credential ("Bearer <token>").
    credentialScheme,
    /// A path segment after which a segment of 8 or more characters is a
    /// token ("/sub/<token>").
    pathBeforeToken,
    /// The same for a short word, where only a segment shaped like a token
    /// is one ("/s/<token>").
    pathBeforeTokenShaped,
    /// A path segment before which a segment shaped like a token is one
    /// ("/<token>/clash").
    pathAfterToken,
};

/// @brief One entry of the table of secret words.
struct SecretWord {
    std::string_view word;
    SecretWordRole role = SecretWordRole::key;
    /// The key must be the word itself, not merely hold it: "pass" would
    /// otherwise take "bypass", "obfs" the obfuscation's plain options and
    /// "sid" a "sidebar". Words of the other roles are always whole.
    bool whole = false;
};

/// The one table that decides what is a secret, compared without case. A key
/// names a secret when it contains one of the key words, or is one of the
/// whole ones: "uuid", "password", "passwd", "pass", "passphrase", "pwd",
/// "pw", "private-key", "pre-shared-key", "psk", "auth-str",
/// "obfs-password", "obfs", "protocol-param", "auth", "token", "secret" of a
/// proxy (in plugin options and header maps too, with "Authorization" and
/// "Cookie"), "token", "key", "sign", "t", ... of a query, and the session
/// keys of logins ("sessionid", "sid", "jwt").
inline constexpr std::array<SecretWord, 35> secretWords{{
    {"password"},
    {"passwd"},
    {"passphrase"},
    {"pwd"},
    {"secret"},
    {"token"},
    {"key"},
    {"auth"},
    {"sign"},
    {"uuid"},
    {"psk"},
    {"cookie"},
    {"protocol-param"},
    {"sessionid"},
    {"session_id"},
    {"jwt"},
    {"pass", SecretWordRole::key, true},
    {"pw", SecretWordRole::key, true},
    {"obfs", SecretWordRole::key, true},
    {"sid", SecretWordRole::key, true},
    {"t", SecretWordRole::key, true},
    {"id", SecretWordRole::uuidKey},
    {"bearer", SecretWordRole::credentialScheme},
    {"link", SecretWordRole::pathBeforeToken},
    {"sub", SecretWordRole::pathBeforeToken},
    {"subscribe", SecretWordRole::pathBeforeToken},
    {"subscription", SecretWordRole::pathBeforeToken},
    {"token", SecretWordRole::pathBeforeToken},
    {"s", SecretWordRole::pathBeforeTokenShaped},
    {"clash", SecretWordRole::pathAfterToken},
    {"clashmeta", SecretWordRole::pathAfterToken},
    {"mihomo", SecretWordRole::pathAfterToken},
    {"v2ray", SecretWordRole::pathAfterToken},
    {"singbox", SecretWordRole::pathAfterToken},
    {"sing-box", SecretWordRole::pathAfterToken},
}};

/// Whether the key names a secret (a key word of secretWords).
[[nodiscard]] bool namesSecret(QStringView key);
[[nodiscard]] bool namesSecret(std::string_view key);

/// "user:password" as "user:***"; a text without ':' as "***".
[[nodiscard]] QString maskedCredential(const QString &credential);
[[nodiscard]] QStringList maskedCredentials(const QStringList &credentials);

/// The text with every URL in it ("scheme://...", also JSON-escaped as
/// "scheme:\/\/...", and with spaces after the "://") masked: its user
/// information (which in a share link may hold a "/"), the values of query
/// and fragment keys that name a secret, the token segments of its path (see
/// SecretWordRole), and the whole body of a share link that carries its
/// secrets encoded ("vmess://", "ssr://", and "ss://" without user
/// information) become "***". A scheme starts at a letter, so a link right
/// after a digit, a dot or a dash is one ("1.vmess://"). A URL ends at white
/// space, a quote or an angle bracket; punctuation that closes a sentence or
/// a text form (".,;:!?)]}") is not part of it. Text without "://" comes
/// back unchanged.
[[nodiscard]] QString maskedSecretText(const QString &text);

/// A log line with its secrets masked: the URLs as maskedSecretText(), paths
/// written without a scheme and host ("GET /sub/<token> HTTP/1.1",
/// "path=/sub/<token>") as the paths and queries of URLs, then the value of
/// every "key: value", "key=value" or "--key value" whose key names a secret
/// (quoted or not, as a program's own output or JSON writes them), a UUID
/// under "id", and the token after "Bearer" become "***". The value of an
/// "Authorization", "Proxy-Authorization" or "Cookie" header runs to the end
/// of its line. Linear in the length of the text.
[[nodiscard]] QString maskedLogText(const QString &text);

/// A copy of a configuration tree for display: every non-empty value under a
/// key that names a secret, and a UUID under "id", becomes "***" (inside maps
/// and lists under it too), the texts of an "authentication" list are masked
/// as credentials, and every other text goes through maskedSecretText().
[[nodiscard]] Json maskedSecrets(const Json &tree);

/// The JSON text of maskedSecrets(tree): how a text form shows a tree.
[[nodiscard]] QString maskedJsonText(const Json &tree);

} // namespace tovrin
