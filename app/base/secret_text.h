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

/// A key names a secret when it contains one of these words, compared without
/// case: "uuid", "password", "private-key", "pre-shared-key", "psk",
/// "auth-str", "obfs-password", "auth", "token", "secret" of a proxy (in
/// plugin options and header maps too), and "token", "key", "sign", ... of a
/// query.
inline constexpr std::array<std::string_view, 8> secretKeyWords{
    "password", "secret", "token", "key", "auth", "sign", "uuid", "psk"};

/// Whether the key names a secret (see secretKeyWords).
[[nodiscard]] bool namesSecret(QStringView key);
[[nodiscard]] bool namesSecret(std::string_view key);

/// "user:password" as "user:***"; a text without ':' as "***".
[[nodiscard]] QString maskedCredential(const QString &credential);
[[nodiscard]] QStringList maskedCredentials(const QStringList &credentials);

/// The text with every URL in it ("scheme://...") masked: its user
/// information and the values of query and fragment keys that name a secret
/// become "***". A URL ends at white space, a quote or an angle bracket;
/// punctuation that closes a sentence or a text form (".,;:!?)]}") is not
/// part of it. Text without "://" comes back unchanged.
[[nodiscard]] QString maskedSecretText(const QString &text);

/// A copy of a configuration tree for display: every non-empty value under a
/// key that names a secret becomes "***" (inside maps and lists under it too),
/// the texts of an "authentication" list are masked as credentials, and every
/// other text goes through maskedSecretText().
[[nodiscard]] Json maskedSecrets(const Json &tree);

/// The JSON text of maskedSecrets(tree): how a text form shows a tree.
[[nodiscard]] QString maskedJsonText(const Json &tree);

} // namespace tovrin
