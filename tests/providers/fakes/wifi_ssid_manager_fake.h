/*
 * Plays the platform's Wi-Fi permission service from values that a test may change between calls.
 * Each check or request is counted first, then fails or answers as set, so failed calls count too.
 * A held request stays suspended until the answered signal resumes it, which is why the class is a
 * QObject.
 */
#pragma once

#include "base/platform_exception.h"
#include "providers/seams/wifi_ssid_manager.h"

#include <QCoroSignal>
#include <QObject>

#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tovrin::test {

/// A Wi-Fi client whose answers the test sets. A request can be held open
/// until the test calls `answerRequest`.
class ScriptedWifiSsidManager final : public QObject, public WifiSsidManager {
    Q_OBJECT
public:
    // The two failures differ in exception type, so a test can tell a handler for
    // PlatformException from one that catches everything.
    enum class Failure { none, platform, other };

    std::optional<QString> ssid;
    WifiSsidPermission checkAnswer = WifiSsidPermission::denied;
    Failure checkFailure = Failure::none;
    WifiSsidPermission requestAnswer = WifiSsidPermission::granted;
    Failure requestFailure = Failure::none;
    /// When set, a request waits for answerRequest().
    bool holdRequests = false;

    int checks = 0;
    int requests = 0;

    QCoro::Task<std::optional<QString>> getSsid() override { co_return std::as_const(ssid); }

    QCoro::Task<WifiSsidPermission> checkPermission() override
    {
        ++checks;
        fail(checkFailure, QStringLiteral("check"));
        co_return checkAnswer;
    }

    QCoro::Task<WifiSsidPermission> requestPermission() override
    {
        ++requests;
        if (holdRequests) {
            // Only a request already waiting here is resumed; a signal emitted earlier is lost.
            // The failure and the answer are read afterwards, so both may still be changed during
            // the hold.
            co_await qCoro(this, &ScriptedWifiSsidManager::answered);
        }
        fail(requestFailure, QStringLiteral("request"));
        co_return requestAnswer;
    }

    /// Lets every held request go on.
    void answerRequest() { Q_EMIT answered(); }

Q_SIGNALS:
    void answered();

private:
    static void fail(Failure failure, const QString &what)
    {
        if (failure == Failure::platform) {
            throw PlatformException(QStringLiteral("DENIED_BY_HOST"), what + QStringLiteral(" refused"));
        }
        if (failure == Failure::other) {
            throw std::runtime_error("channel gone");
        }
    }
};

} // namespace tovrin::test
