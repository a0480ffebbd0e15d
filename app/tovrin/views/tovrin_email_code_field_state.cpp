/*
 * Drives the resend button of the e-mail code field. send() hands the page's task to finishSend(),
 * and a yes starts a chain of one-second ticks in which each tick lowers the number and schedules
 * the next. A new send is refused while sending_ is set or countdown_ is above 0.
 */
#include "tovrin/views/tovrin_email_code_field_state.h"

#include "state/provider_scope.h"

#include <QQmlEngine>
#include <QtQml/qqml.h>

#include <utility>

namespace tovrin {

const Provider<std::shared_ptr<OneShotTimers>> tovrinCodeTimersProvider(
    QStringLiteral("tovrinCodeTimersProvider"), [](Ref &) { return qtOneShotTimers(); });

TovrinEmailCodeFieldState::TovrinEmailCodeFieldState(QObject *parent)
    : QObject(parent)
{
}

void TovrinEmailCodeFieldState::attach(ProviderContainer &container)
{
    timers_ = container.read(tovrinCodeTimersProvider);
}

void TovrinEmailCodeFieldState::componentComplete()
{
    // Timers given through attach() before completion are kept.
    if (timers_) {
        return;
    }
    if (ProviderContainer *found = ProviderScope::of(qmlEngine(this))) {
        attach(*found);
    } else {
        timers_ = qtOneShotTimers();
    }
}

void TovrinEmailCodeFieldState::setCodeSender(QObject *sender)
{
    if (sender_ != sender) {
        sender_ = sender;
        Q_EMIT codeSenderChanged();
    }
}

void TovrinEmailCodeFieldState::send()
{
    // TovrinCodeSender is not a QObject, hence the dynamic_cast. It gives null for a sender that
    // is unset, destroyed or of another type, and the send is then ignored.
    auto *codeSender = dynamic_cast<TovrinCodeSender *>(sender_.data());
    if (sending_ || countdown_ > 0 || codeSender == nullptr) {
        return;
    }
    // Set before sendEmailCode() is called, so a second send() during that call stops at the check
    // above.
    setSending(true);
    (void)finishSend(this, codeSender->sendEmailCode());
}

QCoro::Task<> TovrinEmailCodeFieldState::finishSend(QPointer<TovrinEmailCodeFieldState> self, QCoro::Task<bool> sent)
{
    const bool ok = co_await std::move(sent);
    if (!self) {
        co_return;
    }
    self->setSending(false);
    if (ok) {
        self->startCountdown();
    }
}

void TovrinEmailCodeFieldState::startCountdown()
{
    setCountdown(countdownStart);
    scheduleTick();
}

void TovrinEmailCodeFieldState::scheduleTick()
{
    if (!timers_) {
        timers_ = qtOneShotTimers();
    }
    // A chain of one-shot timers: dropping the handle (a new send, or the
    // field going) ends it.
    tickTimer_ = timers_->start(tick, [self = QPointer(this)] {
        if (self) {
            self->onTick();
        }
    });
}

void TovrinEmailCodeFieldState::onTick()
{
    // The count goes from 1 to 0 here without a new timer. Starting at 60, the 59th tick leaves 1
    // and the 60th ends the chain.
    if (countdown_ <= 1) {
        tickTimer_.reset();
        setCountdown(0);
        return;
    }
    setCountdown(countdown_ - 1);
    scheduleTick();
}

void TovrinEmailCodeFieldState::setCountdown(int value)
{
    if (countdown_ != value) {
        countdown_ = value;
        Q_EMIT countdownChanged();
    }
}

void TovrinEmailCodeFieldState::setSending(bool value)
{
    if (sending_ != value) {
        sending_ = value;
        Q_EMIT sendingChanged();
    }
}

} // namespace tovrin
