#pragma once

#include "common/net/global_state_ua.h"
#include "enum/enum.h"
#include "state/provider_container.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tovrin {

class Measure;

/// @brief What the platform tells about the application itself.
struct PackageInfo {
    QString appName = QStringLiteral("TovrinVPN");
    QString version;
    QString buildNumber;

    bool operator==(const PackageInfo &) const = default;
    /// The application's own user agent ("TovrinVPN/v<version> ...").
    [[nodiscard]] QString ua() const;
};

/// How a guarded run shows a failure: a notification by default, a message
/// dialog when the caller asked not to be silent.
enum class FailureDisplay { notification, dialog };

/// @brief One failure a guarded run showed to the user.
struct FailureReport {
    /// The run's title; a dialog without one is titled "Tip".
    std::optional<QString> title;
    /// The user-facing text of the error.
    QString text;
    FailureDisplay display = FailureDisplay::notification;
    bool operator==(const FailureReport &) const = default;
};

struct SafeRunOptions {
    std::optional<QString> title;
    /// A notification when true, a dialog otherwise.
    bool silence = true;
    std::function<void()> onStart;
    std::function<void()> onEnd;
};

struct LoadingRunOptions {
    std::optional<QString> title;
    /// Unlike a plain guarded run, work with an indicator shows a dialog
    /// unless the caller asks for a notification.
    bool silence = false;
};

/// What a guarded run answers: the task's result, or none when it failed;
/// for a task without a result, whether it succeeded.
template <typename T> using SafeRunResult = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

/// @brief The process-wide state that outlives every view: the provider
/// container, the package information, the first-start flag and the digest
/// of the configuration the core runs, plus the two guarded runners through
/// which action boundaries run their work.
///
/// Reached through `globalStateProvider`; tests seed a recording subclass.
/// UI thread only.
class GlobalState : public GlobalStateUa {
public:
    GlobalState();
    ~GlobalState() override;
    GlobalState(const GlobalState &) = delete;
    GlobalState &operator=(const GlobalState &) = delete;

    /// The build environment ("stable"), set once at start-up. Reading it
    /// before then is a programming error (std::logic_error), and so is
    /// setting another value once it is set.
    [[nodiscard]] const QString &appEnv() const;
    void setAppEnv(const QString &env);

    /// The one container of the run; set once at start-up. Without it the
    /// guarded runners show no loading indicator and ua() has no setting.
    ProviderContainer *container = nullptr;
    PackageInfo packageInfo;
    /// The text metrics of the current text scale, for code without a view
    /// at hand; the theme manager replaces them on every build. None before
    /// the first build.
    std::shared_ptr<const Measure> measure;
    /// Cleared by the first start request that initialises.
    bool firstStartPending = true;
    /// MD5 of the configuration the core accepted last; none while an apply
    /// is under way or after one failed, so that the next one is never skipped.
    std::optional<QString> lastAppliedDigest;
    bool appAttached = false;

    /// The user agent of downloads: the app-wide setting when not blank,
    /// else the package's own.
    [[nodiscard]] QString ua() const override;

    /// Runs the task; a failure is logged ("<title> ===> <short error>")
    /// and shown (a notification when silent, else a dialog), never
    /// raised. Only a failure to show it reaches the caller, after onEnd.
    template <typename T>
    QCoro::Task<SafeRunResult<T>> safeRun(std::function<QCoro::Task<T>()> task, SafeRunOptions options = {});

    /// safeRun with the tag's loading indicator on while the task runs (no
    /// indicator without a tag).
    template <typename T>
    QCoro::Task<SafeRunResult<T>> loadingRun(
        std::function<QCoro::Task<T>()> task, std::optional<LoadingTag> tag, LoadingRunOptions options = {});

protected:
    /// Shows the failure to the user. The shell's dialogs by default.
    virtual void showFailure(const FailureReport &report);
    virtual void startLoading(LoadingTag tag);
    virtual QCoro::Task<void> stopLoading(LoadingTag tag);

private:
    std::optional<QString> appEnv_;

    void reportFailure(const std::exception_ptr &error, const SafeRunOptions &options);
};

/// The process-wide `globalState`, made on first use.
[[nodiscard]] GlobalState &globalState();

/// The global state the actions use; `globalState()` unless a test seeds
/// another.
extern const Provider<GlobalState *> globalStateProvider;

template <typename T>
QCoro::Task<SafeRunResult<T>> GlobalState::safeRun(std::function<QCoro::Task<T>()> task, SafeRunOptions options)
{
    if (options.onStart) {
        options.onStart();
    }
    std::exception_ptr error;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task();
            if (options.onEnd) {
                options.onEnd();
            }
            co_return true;
        } else {
            std::optional<T> result(co_await task());
            if (options.onEnd) {
                options.onEnd();
            }
            co_return result;
        }
    } catch (...) {
        error = std::current_exception();
    }
    try {
        reportFailure(error, options);
    } catch (...) {
        if (options.onEnd) {
            options.onEnd();
        }
        throw;
    }
    if (options.onEnd) {
        options.onEnd();
    }
    co_return SafeRunResult<T>{};
}

template <typename T>
QCoro::Task<SafeRunResult<T>> GlobalState::loadingRun(
    std::function<QCoro::Task<T>()> task, std::optional<LoadingTag> tag, LoadingRunOptions options)
{
    SafeRunOptions run;
    run.title = std::move(options.title);
    run.silence = options.silence;
    if (!tag) {
        co_return co_await safeRun<T>(std::move(task), std::move(run));
    }
    startLoading(*tag);
    std::exception_ptr error;
    SafeRunResult<T> result{};
    try {
        result = co_await safeRun<T>(std::move(task), std::move(run));
    } catch (...) {
        error = std::current_exception();
    }
    co_await stopLoading(*tag);
    if (error) {
        std::rethrow_exception(error);
    }
    co_return result;
}

} // namespace tovrin
