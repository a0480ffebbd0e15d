/*
 * Turns a caught failure into one sentence by trying the network texts, then the blocked launch,
 * then the exception's type. The blocked-launch test depends on a resolver kept in a
 * function-local static, which setLaunchOsErrorResolver must fill beforehand.
 */
#include "common/ui_text/error_texts.h"

#include "base/common_print.h"
#include "base/message_exception.h"
#include "common/ui_text/network_error.h"
#include "core/records/age_secret_key_required_exception.h"
#include "core/records/core_method_exception.h"

namespace tovrin {
namespace {

LaunchOsErrorResolver &launchOsErrorResolver()
{
    // Starts empty, which coreLaunchBlockedMessage treats as "not blocked".
    static LaunchOsErrorResolver resolver;
    return resolver;
}

// Windows refuses programs that Smart App Control, AppLocker or WDAC block
// with one of these codes.
bool isPolicyBlockedCode(int code)
{
    return code == 225 || code == 577 || code == 1260;
}

} // namespace

void setLaunchOsErrorResolver(LaunchOsErrorResolver resolver)
{
    launchOsErrorResolver() = std::move(resolver);
}

std::optional<QString> coreLaunchBlockedMessage(const std::exception_ptr &error, const AppLocalizations &l10n)
{
    const auto &resolver = launchOsErrorResolver();
    if (!error || !resolver) {
        return std::nullopt;
    }
    const auto code = resolver(error);
    // A code outside the policy set, such as 5, gives none, so the caller goes on to its other
    // texts.
    if (!code || !isPolicyBlockedCode(*code)) {
        return std::nullopt;
    }
    return l10n.coreBlockedByPolicyTip(*code);
}

QString userFacingErrorMessage(const std::exception_ptr &error, const AppLocalizations &l10n)
{
    if (auto network = networkErrorMessage(error, l10n)) {
        return *std::move(network);
    }
    if (auto blocked = coreLaunchBlockedMessage(error, l10n)) {
        return *std::move(blocked);
    }
    // Rethrowing a null pointer is undefined behaviour, so null must leave before the try block.
    if (!error) {
        return errorText(error);
    }
    // Handlers are tried from top to bottom, so a type derived from another must stand above it.
    try {
        std::rethrow_exception(error);
    } catch (const AgeSecretKeyRequiredException &) {
        return l10n.ageSecretKeyRequiredTip();
    } catch (const CoreMethodException &core) {
        if (core.code() == QStringLiteral("rule_set_empty")) {
            return l10n.ruleSetEmptyTip();
        }
        if (core.code() == QStringLiteral("rule_set_mixed")) {
            return l10n.ruleSetMixedTip();
        }
        if (core.code() == QStringLiteral("rule_set_invalid")) {
            return l10n.ruleSetInvalidTip();
        }
        // Codes without a text of their own show what the core reported.
        return core.message();
    } catch (const MessageException &message) {
        return message.message();
    } catch (...) {
        return errorText(error);
    }
}

QString delayFailureText(int delay, const AppLocalizations &l10n)
{
    return delay == -1 ? l10n.timeout() : l10n.delayFailed();
}

} // namespace tovrin
