/*
 * Works out what the account page shows about a subscription and carries out its refresh and
 * logout. The free functions turn a subscription record and a given time into texts and flags; the
 * QML object unwraps the record from its variant, supplies the current time and calls them.
 * Refresh and logout are free coroutines that receive the provider container, and for logout a
 * guarded pointer to the page item, instead of the QML object, so they do not touch it after a
 * suspension. The container is borrowed and may be null, which the methods that need it check
 * first.
 */
#include "tovrin/views/tovrin_account_state.h"

#include "base/common_print.h"
#include "base/int_math.h"
#include "common/dialogs/dialog.h"
#include "providers/seams/root_navigator.h"
#include "state/provider_scope.h"
#include "tovrin/state/tovrin_qml_records.h"
#include "tovrin/state/tovrin_state.h"
#include "tovrin/views/texts/tovrin_texts.h"
#include "tovrin/views/tovrin_kit.h"

#include <QDateTime>
#include <QPointer>

#include <exception>
#include <limits>

namespace tovrin {

// Takes the expiry in seconds but the current time in milliseconds, and counts whole days only.
// With an expiry of 1,700,000,000 s and a time of 1,699,800,000,000 ms, 200,000,000 ms remain;
// divided by 86,400,000 that is 2.3, so the answer is 2. On the last day the answer is 0.
std::int64_t subscriptionDaysLeft(std::int64_t expiredAtSeconds, std::int64_t nowMilliseconds)
{
    // The `LL` makes the product 64-bit from the first factor on.
    constexpr std::int64_t kDay = 24LL * 3600 * 1000;
    // The service's expiry may be any 64-bit number: held at the ends of the
    // range rather than overflowing.
    std::int64_t expiry = 0;
    // On overflow the builtin returns true and leaves a wrapped value in `expiry`, which must be
    // replaced. The factor 1000 is positive, so the sign of the input alone tells which end of the
    // range was passed.
    if (__builtin_mul_overflow(expiredAtSeconds, std::int64_t{1000}, &expiry)) {
        expiry = expiredAtSeconds > 0 ? std::numeric_limits<std::int64_t>::max()
                                      : std::numeric_limits<std::int64_t>::min();
    }
    // Integer division drops the fraction (towards zero), as the days left
    // are only asked for an expiry still ahead.
    return saturatingAdd(expiry, -nowMilliseconds) / kDay;
}

// The order of the cases matters: the days are counted only after the lifetime and the expired
// case have returned. `nowMilliseconds` is a parameter, so the expiry check and the day count use
// the same instant.
QString subscriptionValidityText(const SubscribeInfo &info, std::int64_t nowMilliseconds)
{
    if (info.isLifetime()) {
        return TovrinTexts::noExpiry();
    }
    if (info.isExpired(nowMilliseconds)) {
        return TovrinTexts::expiredRenew();
    }
    // Stays in seconds, the unit `subscriptionDaysLeft` expects; the conversion to milliseconds
    // happens there.
    const std::int64_t expiry = info.expiredAt.value_or(0);
    // The sentence is joined from fragments that carry their own spaces, so in English 2 days left
    // end the line as " · 2 days left".
    return TovrinTexts::expiresPrefix() + TovrinKit::formatDate(expiry) + TovrinTexts::expiresMiddle()
        + QString::number(subscriptionDaysLeft(expiry, nowMilliseconds)) + TovrinTexts::daysLeftSuffix();
}

bool usageWarns(const SubscribeInfo &info)
{
    // The comparison is strict: exactly 0.9 does not warn yet, 0.91 does.
    return info.usagePercent() > 0.9;
}

QString usedTrafficText(const SubscribeInfo &info)
{
    // Upload and download count together against the allowance, so the figure before the joiner is
    // the sum of `u` and `d`.
    return TovrinTexts::usedPrefix() + TovrinKit::formatTraffic(info.u + info.d) + TovrinTexts::trafficJoiner()
        + TovrinKit::formatTraffic(info.transferEnable);
}

// Gives the first character in upper case, so "bob" becomes "B", and a question mark when there is
// no e-mail.
QString avatarLetterOf(const QString &email)
{
    // `at(0)` below needs at least one character, so the empty text has to leave here.
    if (email.isEmpty()) {
        return QStringLiteral("?");
    }
    // A whole character, also when it lies outside the basic plane.
    const qsizetype length = email.at(0).isHighSurrogate() && email.size() > 1 ? 2 : 1;
    // Takes one or two UTF-16 units: cutting a surrogate pair in half would leave a unit that is
    // no character by itself. A lone high surrogate at the end of the text is taken as one unit.
    return email.left(length).toUpper();
}

namespace {

// A variant that cannot be converted to the QML record gives a default-constructed one, so the
// callers always get a record, if possibly an empty one.
SubscribeInfo accountInfoOf(const QVariant &info)
{
    return info.value<QmlSubscribeInfo>().record;
}

// Refreshes the user first and the subscription second, one after the other. Both failures are
// caught here, so the task ends normally either way and whoever waits for it learns only that the
// refresh is over. The container must outlive the task.
QCoro::Task<void> accountRefresh(ProviderContainer *container)
{
    // A failure of this step ends the whole refresh, so the subscription is not requested after
    // it.
    try {
        auto user = container->notifier(tovrinAuthProvider).refreshUser();
        co_await user;
    } catch (...) {
        // Shown by nothing: the page keeps what it shows, or has become the
        // welcome when the sign-in expired.
        co_return;
    }
    try {
        auto subscription = container->notifier(tovrinSubscribeProvider).refreshInfo();
        co_await subscription;
    } catch (...) {
        // The subscription's own view shows its failure.
    }
}

// Asks first, logs out second and closes the pages last. The page may be destroyed during either
// wait; the `QPointer` then turns null, which is why `context.data()` is read anew after each one.
QCoro::Task<> accountLogout(QPointer<QQuickItem> context, ProviderContainer *container)
{
    MessageOptions options;
    options.title = TovrinTexts::logOutShort();
    options.destructive = true;
    // Stays empty when the dialog throws, which the check below treats like a refusal.
    std::optional<bool> answer;
    try {
        auto asking = dialogs.showMessage(TovrinTexts::logOutAsk(), options);
        answer = co_await asking;
    } catch (...) {
        TovrinKit::showError(context.data(), std::current_exception());
    }
    // An empty optional also differs from true, so a missing answer, a "no" and a failed dialog
    // all leave the user signed in.
    if (answer != true) {
        co_return;
    }
    try {
        auto leaving = container->notifier(tovrinAuthProvider).logout();
        co_await leaving;
    } catch (...) {
        // After a failed logout the error is shown and the open pages stay, since the navigator is
        // reached only past this return.
        TovrinKit::showError(context.data(), std::current_exception());
        co_return;
    }
    // The page was possibly removed while the logout ran; the navigator is then left as it is.
    if (TovrinKit::mounted(context.data())) {
        // No page of the signed-out user may stay open.
        container->read(rootNavigatorProvider)->popToFirst();
    }
}

} // namespace

TovrinAccountQml::TovrinAccountQml(ProviderContainer *container, QObject *parent)
    : QObject(parent)
    , container_(container)
{
}

// A missing container is logged but an object is still returned, so bindings have something to
// read: the text methods work without a container, and the others fall back to an empty result or
// do nothing.
TovrinAccountQml *TovrinAccountQml::create(QQmlEngine *, QJSEngine *engine)
{
    ProviderContainer *container = ProviderScope::of(engine);
    if (container == nullptr) {
        commonPrint.log(QStringLiteral("TovrinAccount: the engine has no provider container"));
    }
    return new TovrinAccountQml(container);
}

// The clock is read at the call, so the text is right for that moment and does not advance until
// it is asked for again.
QString TovrinAccountQml::validityText(const QVariant &info) const
{
    return subscriptionValidityText(accountInfoOf(info), QDateTime::currentMSecsSinceEpoch());
}

QString TovrinAccountQml::usedText(const QVariant &info) const
{
    return usedTrafficText(accountInfoOf(info));
}

bool TovrinAccountQml::warns(const QVariant &info) const
{
    return usageWarns(accountInfoOf(info));
}

bool TovrinAccountQml::expired(const QVariant &info) const
{
    // Uses the same millisecond clock and the same `isExpired` as the validity text, so the flag
    // and the text follow one rule.
    return accountInfoOf(info).isExpired(QDateTime::currentMSecsSinceEpoch());
}

QString TovrinAccountQml::avatarLetter(const QString &email) const
{
    return avatarLetterOf(email);
}

// Gives an empty text when there is no container to read from.
QString TovrinAccountQml::version() const
{
    return container_ != nullptr ? container_->read(packageVersionProvider) : QString();
}

// Returns a running operation in both cases, so the caller can wait for its end without a null
// check.
TovrinOperation *TovrinAccountQml::refresh()
{
    auto *operation = new TovrinOperation();
    if (container_ == nullptr) {
        // A coroutine that finishes at once stands in for the refresh. The lambda captures
        // nothing, so it does not matter that it is gone after the call.
        operation->run([]() -> QCoro::Task<void> { co_return; }());
    } else {
        operation->run(accountRefresh(container_));
    }
    return operation;
}

// Starts the logout and returns at once. The task is dropped on purpose: a QCoro task runs on
// without its handle, and the coroutine reports its own errors, so nothing is left for the caller
// to await.
void TovrinAccountQml::logout(QQuickItem *context)
{
    if (container_ == nullptr) {
        return;
    }
    (void)accountLogout(QPointer<QQuickItem>(context), container_);
}

} // namespace tovrin
