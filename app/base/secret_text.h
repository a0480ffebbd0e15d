#pragma once

// Text forms and log lines must not carry secrets: these give the shapes that
// stand in for them.

#include "base/json.h"

#include <QString>
#include <QStringList>

namespace tovrin {

/// "user:password" as "user:***"; a text without ':' as "***".
[[nodiscard]] QString maskedCredential(const QString &credential);
[[nodiscard]] QStringList maskedCredentials(const QStringList &credentials);

/// A copy of a configuration tree for display: every non-empty "password" or
/// "secret" value (at any depth) becomes "***", and the texts of an
/// "authentication" list are masked as credentials.
[[nodiscard]] Json maskedSecrets(const Json &tree);

} // namespace tovrin
