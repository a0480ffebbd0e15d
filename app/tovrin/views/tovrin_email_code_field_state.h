#pragma once

#include "common/async/one_shot_timers.h"
#include "state/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQmlIntegration/qqmlintegration.h>

#include <chrono>
#include <memory>

namespace tovrin {

/// The timers of the e-mail code's countdown (the Qt event loop's; tests
/// fire them by hand).
extern const Provider<std::shared_ptr<OneShotTimers>> tovrinCodeTimersProvider;

/// @brief A page that sends e-mail codes: the code field's `onSend`.
class TovrinCodeSender {
public:
    virtual ~TovrinCodeSender() = default;
    /// Whether a code went out; never throws.
    virtual QCoro::Task<bool> sendEmailCode() = 0;
};

/// @brief The state of `TovrinEmailCodeField`: the resend countdown and the
/// running send. A successful send counts 60 down to 1, one step a second;
/// a failed one leaves the button enabled at once.
class TovrinEmailCodeFieldState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    /// The page's state, a TovrinCodeSender.
    Q_PROPERTY(QObject *codeSender READ codeSender WRITE setCodeSender NOTIFY codeSenderChanged)
    /// Seconds until the code may be sent again; 0 when it may.
    Q_PROPERTY(int countdown READ countdown NOTIFY countdownChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)

public:
    static constexpr int countdownStart = 60;
    static constexpr std::chrono::seconds tick{1};

    explicit TovrinEmailCodeFieldState(QObject *parent = nullptr);

    /// Takes the countdown's timers from `container` (QML passes the
    /// engine's on completion).
    void attach(ProviderContainer &container);

    [[nodiscard]] QObject *codeSender() const { return sender_; }
    void setCodeSender(QObject *sender);
    [[nodiscard]] int countdown() const { return countdown_; }
    [[nodiscard]] bool sending() const { return sending_; }

    /// `_send`: ignored while sending or counting down.
    Q_INVOKABLE void send();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void codeSenderChanged();
    void countdownChanged();
    void sendingChanged();

private:
    static QCoro::Task<> finishSend(QPointer<TovrinEmailCodeFieldState> self, QCoro::Task<bool> sent);
    void startCountdown();
    void scheduleTick();
    void onTick();
    void setCountdown(int value);
    void setSending(bool value);

    QPointer<QObject> sender_;
    std::shared_ptr<OneShotTimers> timers_;
    std::shared_ptr<void> tickTimer_;
    int countdown_ = 0;
    bool sending_ = false;
};

} // namespace tovrin
