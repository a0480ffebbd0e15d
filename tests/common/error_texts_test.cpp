/*
 * Checks how failures and a few other values become text for the user. A table of exceptions is
 * run through `userFacingErrorMessage` in both languages and compared with the catalogue entry
 * each should pick, and separate tests pin some exact wordings. The loaded language and the
 * resolver for launch errors are shared by the process, so tests that change them put them back.
 * The last tests cover delay texts, locale labels and the texts handed to the UI kit.
 */
#include "base/message_exception.h"
#include "common/net/http_failure.h"
#include "common/ui_text/app_ui_localizations.h"
#include "common/ui_text/error_texts.h"
#include "common/ui_text/l10n_labels.h"
#include "common/ui_text/network_error.h"
#include "core/records/age_secret_key_required_exception.h"
#include "core/records/core_method_exception.h"

#include <gtest/gtest.h>

using namespace tovrin;

namespace {

const Locale kEnglish{"en", std::nullopt, std::nullopt};
const Locale kChinese{"zh", std::nullopt, "CN"};

HttpFailure badResponse(int status)
{
    HttpResponse response;
    response.statusCode = status;
    return HttpFailure::badResponse(response);
}

// `details` carries the structured part of a core failure; the cases below use its `reason` and
// `statusCode` keys. Leaving it out tests the fallback to the message alone.
CoreMethodException coreFailure(const char *code, const char *message, std::optional<Json> details = std::nullopt)
{
    return CoreMethodException(QString::fromUtf8(code), QString::fromUtf8(message), std::move(details));
}

// The expected text is a function of the catalogue, so one case serves both languages without
// repeating any wording.
struct ErrorCase {
    const char *name;
    std::function<std::exception_ptr()> error;
    std::function<QString(const AppLocalizations &)> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name on failure instead
// of the raw bytes of the struct.
void PrintTo(const ErrorCase &c, std::ostream *out)
{
    *out << c.name;
}

// A template, so that the exception keeps its concrete type. Taking a `std::exception` would slice
// it, and the code under test could no longer tell one failure from another.
template <typename E> std::function<std::exception_ptr()> raise(E error)
{
    return [error] { return std::make_exception_ptr(error); };
}

class ErrorTextsTest : public ::testing::TestWithParam<ErrorCase> {
protected:
    // The loop in the test ends with Chinese loaded, so English is put back after each case.
    void TearDown() override { AppLocalizations::load(kEnglish); }
};

} // namespace

TEST_P(ErrorTextsTest, GivesTheCatalogueTextInBothLanguages)
{
    const ErrorCase &c = GetParam();
    for (const Locale &locale : {kEnglish, kChinese}) {
        const AppLocalizations l10n = AppLocalizations::load(locale);
        EXPECT_EQ(userFacingErrorMessage(c.error(), l10n), c.expected(l10n)) << locale.toString().toStdString();
    }
}

// HTTP codes 401, 403 and 407 mean access denied, 404 and 410 not found, 429 rate limited and 500
// to 599 a server error; 418 and 600 fall outside these groups. Details are trimmed, and a blank
// one gives the unknown network error. A core status comes from a numeric `statusCode` or from a
// number that starts the message: `404 Not Found` gives 404, but `oops 404` does not. An unknown
// `reason` falls back to the message. The last argument names each test, so case names must be
// unique and purely alphanumeric.
INSTANTIATE_TEST_SUITE_P(Failures, ErrorTextsTest,
    ::testing::Values(
        ErrorCase{"http401", raise(badResponse(401)), [](auto &l) { return l.networkAccessDeniedError(401); }},
        ErrorCase{"http403", raise(badResponse(403)), [](auto &l) { return l.networkAccessDeniedError(403); }},
        ErrorCase{"http407", raise(badResponse(407)), [](auto &l) { return l.networkAccessDeniedError(407); }},
        ErrorCase{"http404", raise(badResponse(404)), [](auto &l) { return l.networkNotFoundError(404); }},
        ErrorCase{"http410", raise(badResponse(410)), [](auto &l) { return l.networkNotFoundError(410); }},
        ErrorCase{"http429", raise(badResponse(429)), [](auto &l) { return l.networkRateLimitedError(); }},
        ErrorCase{"http500", raise(badResponse(500)), [](auto &l) { return l.networkServerError(500); }},
        ErrorCase{"http502", raise(badResponse(502)), [](auto &l) { return l.networkServerError(502); }},
        ErrorCase{"http599", raise(badResponse(599)), [](auto &l) { return l.networkServerError(599); }},
        ErrorCase{"http418", raise(badResponse(418)), [](auto &l) { return l.networkBadResponseError(418); }},
        ErrorCase{"http600", raise(badResponse(600)), [](auto &l) { return l.networkBadResponseError(600); }},
        ErrorCase{"badResponseWithoutResponse", raise(HttpFailure(HttpFailureKind::badResponse)),
            [](auto &l) { return l.unknownNetworkError(); }},
        ErrorCase{"hostLookup", raise(HttpFailure(HttpFailureKind::hostLookup, "Host example.invalid not found")),
            [](auto &l) { return l.networkHostLookupError(); }},
        ErrorCase{"refused", raise(HttpFailure(HttpFailureKind::connection, "Connection refused")),
            [](auto &l) { return l.networkConnectionError(); }},
        ErrorCase{"timeout", raise(HttpFailure::timedOut(20000)), [](auto &l) { return l.networkTimeoutError(); }},
        ErrorCase{"tls", raise(HttpFailure(HttpFailureKind::tls)), [](auto &l) { return l.networkTlsError(); }},
        ErrorCase{"cancelled", raise(HttpFailure(HttpFailureKind::cancelled)),
            [](auto &l) { return l.networkCancelledError(); }},
        ErrorCase{"unknownWithDetail", raise(HttpFailure(HttpFailureKind::unknown, "  odd reply \n")),
            [](auto &l) { return l.networkRequestFailed("odd reply"); }},
        ErrorCase{"unknownWithoutDetail", raise(HttpFailure(HttpFailureKind::unknown, "  ")),
            [](auto &l) { return l.unknownNetworkError(); }},
        ErrorCase{"coreTimeout", raise(coreFailure("request_error", "i/o", Json{{"reason", "timeout"}})),
            [](auto &l) { return l.networkTimeoutError(); }},
        ErrorCase{"coreDns", raise(coreFailure("request_error", "no such host", Json{{"reason", "dns"}})),
            [](auto &l) { return l.networkHostLookupError(); }},
        ErrorCase{"coreTls", raise(coreFailure("request_error", "x509", Json{{"reason", "tls"}})),
            [](auto &l) { return l.networkTlsError(); }},
        ErrorCase{"coreConnection", raise(coreFailure("request_error", "reset", Json{{"reason", "connection"}})),
            [](auto &l) { return l.networkConnectionError(); }},
        ErrorCase{"coreOtherReason", raise(coreFailure("request_error", "eof", Json{{"reason", "weird"}})),
            [](auto &l) { return l.networkRequestFailed("eof"); }},
        ErrorCase{"coreNoDetails", raise(coreFailure("request_error", "eof")),
            [](auto &l) { return l.networkRequestFailed("eof"); }},
        ErrorCase{"coreEmptyMessage", raise(coreFailure("request_error", "")),
            [](auto &l) { return l.unknownNetworkError(); }},
        ErrorCase{"coreStatusFromMessage", raise(coreFailure("request_bad_response", "404 Not Found")),
            [](auto &l) { return l.networkNotFoundError(404); }},
        ErrorCase{"coreStatusFromDetails", raise(coreFailure("request_bad_response", "bad", Json{{"statusCode", 503}})),
            [](auto &l) { return l.networkServerError(503); }},
        ErrorCase{"coreStatusNotANumber", raise(coreFailure("request_bad_response", "oops 404")),
            [](auto &l) { return l.networkRequestFailed("oops 404"); }},
        ErrorCase{"coreStatusAsText", raise(coreFailure("request_bad_response", "bad", Json{{"statusCode", "404"}})),
            [](auto &l) { return l.networkRequestFailed("bad"); }},
        ErrorCase{
            "ruleSetEmpty", raise(coreFailure("rule_set_empty", "empty")), [](auto &l) { return l.ruleSetEmptyTip(); }},
        ErrorCase{
            "ruleSetMixed", raise(coreFailure("rule_set_mixed", "mixed")), [](auto &l) { return l.ruleSetMixedTip(); }},
        ErrorCase{"ruleSetInvalid", raise(coreFailure("rule_set_invalid", "bad")),
            [](auto &l) { return l.ruleSetInvalidTip(); }},
        ErrorCase{"coreOwnMessage", raise(coreFailure("transport_error", "core is gone")),
            [](auto &) { return QStringLiteral("core is gone"); }},
        ErrorCase{
            "ageKey", raise(AgeSecretKeyRequiredException()), [](auto &l) { return l.ageSecretKeyRequiredTip(); }},
        ErrorCase{"messageException", raise(MessageException("abc")), [](auto &) { return QStringLiteral("abc"); }},
        ErrorCase{"plainError", raise(std::runtime_error("boom")), [](auto &) { return QStringLiteral("boom"); }},
        ErrorCase{"notAnException", [] { return std::make_exception_ptr(42); },
            [](auto &) { return QStringLiteral("unknown error"); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(NetworkErrorMessage, ExactTexts)
{
    const AppLocalizations english = AppLocalizations::load(kEnglish);
    // Spelled out in full, since the table above compares catalogue entries with each other and
    // would not notice a wrong wording or a number missing from it.
    EXPECT_EQ(networkErrorMessage(badResponse(403), english),
        QStringLiteral("The server denied access (HTTP 403). The link may have expired, or the credentials are "
                       "wrong"));
    const AppLocalizations chinese = AppLocalizations::load(kChinese);
    EXPECT_EQ(networkErrorMessage(badResponse(502), chinese), QStringLiteral("服务器出现问题（HTTP 502），请稍后再试"));
    AppLocalizations::load(kEnglish);
}

TEST(NetworkErrorMessage, NoneForOtherFailures)
{
    const AppLocalizations l10n = AppLocalizations::load(kEnglish);
    EXPECT_EQ(networkErrorMessage(std::runtime_error("x"), l10n), std::nullopt);
    // A core failure is not a network failure by itself; its code decides, and a rule set code
    // gives none.
    EXPECT_EQ(networkErrorMessage(coreFailure("rule_set_empty", "x"), l10n), std::nullopt);
    // A null pointer holds no exception to inspect and must give none; rethrowing it would be
    // undefined behaviour.
    EXPECT_EQ(networkErrorMessage(std::exception_ptr(), l10n), std::nullopt);
}

TEST(CoreLaunchBlockedMessage, PolicyCodesOnly)
{
    const AppLocalizations l10n = AppLocalizations::load(kEnglish);
    const auto failure = std::make_exception_ptr(std::runtime_error("launch failed"));
    // With no resolver installed there is no system error to look at, so the failure counts as not
    // blocked.
    EXPECT_EQ(coreLaunchBlockedMessage(failure, l10n), std::nullopt);
    for (int code : {225, 577, 1260}) {
        // The exception stays the same and only the resolved code changes, so the code alone
        // selects the policy text. That text also wins over the exception's own `launch failed`.
        setLaunchOsErrorResolver([code](const std::exception_ptr &) { return code; });
        EXPECT_EQ(coreLaunchBlockedMessage(failure, l10n), l10n.coreBlockedByPolicyTip(code));
        EXPECT_EQ(userFacingErrorMessage(failure, l10n), l10n.coreBlockedByPolicyTip(code));
    }
    // Code 5 is not one of the policy codes, so the exception's own message comes through.
    setLaunchOsErrorResolver([](const std::exception_ptr &) { return 5; });
    EXPECT_EQ(userFacingErrorMessage(failure, l10n), QStringLiteral("launch failed"));
    // An empty resolver removes the one set above. If it stayed, later tests in this process would
    // still get code 5 for their failures.
    setLaunchOsErrorResolver({});
    EXPECT_TRUE(l10n.coreBlockedByPolicyTip(1260).startsWith("Windows refused to run TovrinCore.exe (error 1260)."));
}

TEST(DelayFailureText, TimeoutOnlyForMinusOne)
{
    const AppLocalizations l10n = AppLocalizations::load(kEnglish);
    // Only -1 stands for a timeout; 0 and the neighbouring -2 both read as a plain failure.
    EXPECT_EQ(delayFailureText(-1, l10n), QStringLiteral("Timeout"));
    EXPECT_EQ(delayFailureText(0, l10n), QStringLiteral("Failed"));
    EXPECT_EQ(delayFailureText(-2, l10n), QStringLiteral("Failed"));
}

TEST(Labels, LocaleAndHotAction)
{
    AppLocalizations::load(kEnglish);
    EXPECT_EQ(localeLabel(kEnglish), QStringLiteral("English"));
    EXPECT_EQ(localeLabel(kChinese), QStringLiteral("Simplified Chinese"));
    // A locale without a label of its own is shown in its language and region form.
    EXPECT_EQ(localeLabel(Locale{"ja", std::nullopt, "JP"}), QStringLiteral("ja_JP"));
    EXPECT_EQ(hotActionLabel(), QStringLiteral("Test all delays"));
    AppLocalizations::load(kChinese);
    // The label is worded in the loaded language, not in the language it names, so the same locale
    // reads differently after the switch to Chinese.
    EXPECT_EQ(localeLabel(kEnglish), QStringLiteral("英语"));
    EXPECT_EQ(localeLabel(kChinese), QStringLiteral("中文简体"));
    EXPECT_EQ(hotActionLabel(), QStringLiteral("测试全部延迟"));
    AppLocalizations::load(kEnglish);
}

TEST(AppUiLocalizations, ForwardsTheKitTextsInTheCurrentLanguage)
{
    const AppUiLocalizationsDelegate delegate;
    // The script and region differ from the Chinese locale used here, yet it is supported;
    // Japanese is not.
    EXPECT_TRUE(delegate.isSupported(Locale{"zh", "Hant", "TW"}));
    EXPECT_FALSE(delegate.isSupported(Locale{"ja", std::nullopt, std::nullopt}));
    EXPECT_FALSE(delegate.shouldReload(delegate));
    const AppUiLocalizations ui = delegate.load(kChinese);
    EXPECT_EQ(ui.search(), QStringLiteral("搜索"));
    EXPECT_EQ(ui.noSearchResults(), QStringLiteral("没有匹配的结果"));
    // `ui` was obtained for Chinese and is not loaded again. That it now answers in English shows
    // it reads the current catalogue on each call rather than keeping the texts it started with.
    AppLocalizations::load(kEnglish);
    // Collected after the language switch and in the same order as the expected list below; a new
    // text must be added at the same position in both.
    const QStringList texts{ui.back(), ui.cancel(), ui.clearSearch(), ui.close(), ui.hidePassword(), ui.more(),
        ui.reset(), ui.search(), ui.showPassword(), ui.sort(), ui.submit(), ui.noSearchResults()};
    EXPECT_EQ(texts,
        (QStringList{"Back", "Cancel", "Clear search", "Close", "Hide password", "More", "Reset", "Search",
            "Show password", "Sort", "Submit", "No matching results"}));
}
