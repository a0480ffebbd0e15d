#pragma once

#include "tovrin/tovrin_models.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tovrin {

/// The message for an e-mail address (already trimmed), or none when it
/// reads as one: a name, one at sign, a domain and a dot-separated ending,
/// with no white space anywhere.
[[nodiscard]] std::optional<QString> validateEmail(const QString &email);

/// The sign-in's check: the e-mail's message first, then an empty password.
/// The password is taken as typed.
[[nodiscard]] std::optional<QString> validateLogin(const QString &email, const QString &password);

/// The registration's e-mail check: `validateEmail`, then, with allowed
/// domains, an address ending in "@" and one of them exactly (letter case
/// counts, a subdomain does not pass).
[[nodiscard]] std::optional<QString> validateRegistrationEmail(const QString &email, const QStringList &domains);

/// What the registration and reset forms hold; the e-mail, code and invite
/// code as typed (they are trimmed here and when sent), the passwords as
/// typed, never trimmed.
struct TovrinAccountForm {
    QString email;
    QString emailCode;
    QString password;
    QString confirmation;
    QString inviteCode;
};

/// The first failing rule of the registration under the service's settings.
[[nodiscard]] std::optional<QString> validateRegistration(const TovrinAccountForm &form, const GuestConfig &settings);
/// The first failing rule of a password reset (no domain rule, the code
/// always asked for).
[[nodiscard]] std::optional<QString> validateReset(const TovrinAccountForm &form);

} // namespace tovrin
