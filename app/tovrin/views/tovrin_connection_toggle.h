#pragma once

#include "providers/route_inputs.h"
#include "state/provider_container.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

namespace tovrin {

/// @brief The logic behind the connect button of both home pages, held by
/// each page's state. A tap switches the proxy through
/// `CommonAction.toggleRunning` when a profile exists; otherwise it asks for
/// a sign-in, syncs the subscription's profile, or asks for a plan.
/// `connecting` is set from the tap until the running flag changes, or for
/// at most 15 seconds.
class TovrinConnectionToggle : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool connecting READ connecting NOTIFY connectingChanged)
public:
    static constexpr std::chrono::seconds connectTimeout{15};

    /// `page` is the page's item: once it is gone, nothing changes any more.
    TovrinConnectionToggle(ProviderContainer &container, QObject *page,
        std::shared_ptr<OneShotTimers> timers = qtOneShotTimers(), QObject *parent = nullptr);
    ~TovrinConnectionToggle() override;

    [[nodiscard]] bool connecting() const { return connecting_; }
    /// Whether the 15-second fallback is pending.
    [[nodiscard]] bool connectTimerPending() const { return connectTimer_ != nullptr; }

    /// Never throws; the switch's own failures are shown by the action.
    void toggleConnection(const std::function<void()> &onNeedLogin, const std::function<void()> &onNeedPlan);
    /// Follows the running flag; a second call replaces the first listener.
    void listenConnection();
    /// Drops the listener only: a page showing the welcome instead of its
    /// button follows the running flag no more.
    void stopListening();
    [[nodiscard]] bool listening() const { return listener_.active(); }
    /// Cancels the fallback timer and the listener.
    void dispose();

Q_SIGNALS:
    void connectingChanged();

private:
    void setConnecting(bool value);
    void cancelTimer();

    ProviderContainer &container_;
    QPointer<QObject> page_;
    std::shared_ptr<OneShotTimers> timers_;
    std::shared_ptr<void> connectTimer_;
    ProviderSubscription listener_;
    bool connecting_ = false;
};

} // namespace tovrin
