/*
 * Checks the sign-in, registration and reset forms and returns the message for the first rule that
 * fails, or nothing when all hold. Each form starts with the e-mail check; registration and reset
 * then share one set of code and password rules. No state is kept between calls, so the order of
 * the tests alone decides which message is shown.
 */
#include "tovrin/views/tovrin_sign_in_checks.h"

#include "tovrin/views/texts/tovrin_texts.h"

#include <QRegularExpression>

namespace tovrin {

namespace {

const QRegularExpression &signInEmailPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)"));
    return pattern;
}

constexpr qsizetype kSignInMinimumPassword = 8;

// The rules after the e-mail, shared by registration and reset.
std::optional<QString> signInPasswordRules(const TovrinAccountForm &form, bool codeNeeded)
{
    if (codeNeeded && form.emailCode.trimmed().isEmpty()) {
        return TovrinTexts::enterEmailCode();
    }
    // The length counts UTF-16 code units of the untrimmed text: 7 fails, 8 passes, and spaces
    // count.
    if (form.password.size() < kSignInMinimumPassword) {
        return TovrinTexts::passwordTooShort();
    }
    if (form.confirmation != form.password) {
        return TovrinTexts::passwordsDiffer();
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> validateEmail(const QString &email)
{
    if (email.isEmpty()) {
        return TovrinTexts::enterEmail();
    }
    if (!signInEmailPattern().match(email).hasMatch()) {
        return TovrinTexts::enterValidEmail();
    }
    return std::nullopt;
}

std::optional<QString> validateLogin(const QString &email, const QString &password)
{
    if (auto message = validateEmail(email)) {
        return message;
    }
    if (password.isEmpty()) {
        return TovrinTexts::enterPassword();
    }
    return std::nullopt;
}

std::optional<QString> validateRegistrationEmail(const QString &email, const QStringList &domains)
{
    if (auto message = validateEmail(email)) {
        return message;
    }
    if (domains.isEmpty()) {
        return std::nullopt;
    }
    for (const QString &domain : domains) {
        if (email.endsWith(QLatin1Char('@') + domain)) {
            return std::nullopt;
        }
    }
    return TovrinTexts::allowedDomains() + domains.join(TovrinTexts::domainJoiner());
}

std::optional<QString> validateRegistration(const TovrinAccountForm &form, const GuestConfig &settings)
{
    if (auto message = validateRegistrationEmail(form.email.trimmed(), settings.emailWhitelistSuffix)) {
        return message;
    }
    if (auto message = signInPasswordRules(form, settings.isEmailVerify)) {
        return message;
    }
    // Tested last, so a missing invite code shows only once the e-mail, code and password rules
    // hold.
    if (settings.isInviteForce && form.inviteCode.trimmed().isEmpty()) {
        return TovrinTexts::enterInviteCode();
    }
    return std::nullopt;
}

std::optional<QString> validateReset(const TovrinAccountForm &form)
{
    if (auto message = validateEmail(form.email.trimmed())) {
        return message;
    }
    return signInPasswordRules(form, true);
}

} // namespace tovrin
