/*
 * Turns a failed run into a log line and a message for the user, and holds state shared across the
 * process. reportFailure builds the report and passes it to the virtual showFailure, which picks a
 * notification or a dialog. The user agent and the loading hooks go through the container and must
 * cope with its absence.
 */
#include "providers/seams/global_state.h"

#include "base/app_version.h"
#include "base/common_print.h"
#include "base/string_ext.h"
#include "common/dialogs/dialog.h"
#include "common/ui_text/error_texts.h"
#include "l10n/app_localizations.h"
#include "providers/app.h"
#include "providers/config.h"

#include <stdexcept>

namespace tovrin {

namespace {

AppLocalizations failureLocalizations()
{
    // Before the first load every instance answers in the fallback language.
    return AppLocalizations::hasCurrent() ? AppLocalizations::current() : AppLocalizations();
}

// Text and options are taken by value because the coroutine outlives the call that started it.
// Standard exceptions are logged here, as no caller awaits the task.
QCoro::Task<void> showMessageDetached(QString text, MessageOptions options)
{
    try {
        co_await dialogs.showMessage(std::move(text), std::move(options));
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("showMessage failed: ") + compactError(error));
    }
}

} // namespace

QString PackageInfo::ua() const
{
    return PackageInfoExtension::ua(version);
}

GlobalState::GlobalState()
{
    packageInfo.version = appVersion();
}

GlobalState::~GlobalState() = default;

const QString &GlobalState::appEnv() const
{
    if (!appEnv_) {
        throw std::logic_error("globalState.appEnv read before it was set");
    }
    return *appEnv_;
}

void GlobalState::setAppEnv(const QString &env)
{
    // Setting the same value again is accepted; only a different one throws.
    if (appEnv_ && *appEnv_ != env) {
        throw std::logic_error("globalState.appEnv is set once");
    }
    appEnv_ = env;
}

QString GlobalState::ua() const
{
    // Stays empty without a container or a setting, leaving globalStateUa to choose between it and
    // the package's agent.
    QString globalUa;
    if (container != nullptr) {
        globalUa = container->read(patchClashConfigProvider).globalUa.value_or(QString());
    }
    return globalStateUa(globalUa, packageInfo.ua());
}

void GlobalState::reportFailure(const std::exception_ptr &error, const SafeRunOptions &options)
{
    // C++ exceptions carry no stack trace, so the line ends with the short text.
    const QString shortText = compactError(error);
    // Logged before anything is shown, so the record remains even if showing the failure throws.
    commonPrint.log(options.title ? *options.title + QStringLiteral(" ===> ") + shortText : shortText);
    const AppLocalizations l10n = failureLocalizations();
    FailureReport report;
    report.title = options.title;
    report.text = userFacingErrorMessage(error, l10n);
    report.display = options.silence ? FailureDisplay::notification : FailureDisplay::dialog;
    // Only dialogs get the default title; a notification shows the text alone.
    if (report.display == FailureDisplay::dialog && !report.title) {
        report.title = l10n.tip();
    }
    showFailure(report);
}

void GlobalState::showFailure(const FailureReport &report)
{
    if (report.display == FailureDisplay::notification) {
        dialogs.showNotifier(report.text, MessageLevel::error);
        return;
    }
    MessageOptions options;
    options.title = report.title;
    options.cancelable = false;
    // The run does not wait for the user to close the dialog.
    showMessageDetached(report.text, std::move(options));
}

void GlobalState::startLoading(LoadingTag tag)
{
    if (container != nullptr) {
        container->notifier(loadingProvider(tag)).start();
    }
}

// Awaited by loadingRun after the task, whether it succeeded or failed, to balance startLoading.
QCoro::Task<void> GlobalState::stopLoading(LoadingTag tag)
{
    if (container != nullptr) {
        co_await container->notifier(loadingProvider(tag)).stop();
    }
}

GlobalState &globalState()
{
    static GlobalState *const instance = new GlobalState(); // never destroyed: outlives every view and action
    return *instance;
}

const Provider<GlobalState *> globalStateProvider(
    QStringLiteral("globalStateProvider"), [](Ref &) { return &globalState(); });

} // namespace tovrin
