/*
 * Holds the text of an error and runs two supplied actions, clearing data and exiting, one at a
 * time. clearData and exit start detached coroutines that share the busy_ guard; both paths end in
 * leave, which runs the exit action and then drops the guard.
 */
#include "views/init_error/init_error_screen_state.h"

#include "base/common_print.h"
#include "common/async/detached.h"
#include "l10n/app_localizations.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include <exception>

namespace tovrin {

InitErrorScreenState::InitErrorScreenState(
    QString error, QString stackTrace, Action clearData, Action exit, QObject *parent)
    : QObject(parent)
    , error_(std::move(error))
    , stackTrace_(std::move(stackTrace))
    , clearData_(std::move(clearData))
    , exit_(std::move(exit))
{
}

QString InitErrorScreenState::details() const
{
    return QStringLiteral("=== ERROR ===\n") + error_ + QStringLiteral("\n\n=== STACK TRACE ===\n") + stackTrace_;
}

void InitErrorScreenState::copyDetails()
{
    QGuiApplication::clipboard()->setText(details());
    emit notice(currentAppLocalizations().copySuccess());
}

void InitErrorScreenState::clearData()
{
    runDetached(runClearData());
}

void InitErrorScreenState::exit()
{
    runDetached(runExit());
}

QCoro::Task<void> InitErrorScreenState::runClearData()
{
    if (busy_) {
        co_return;
    }
    // The object may be destroyed while the action is awaited, so members are touched afterwards
    // only if this pointer still holds.
    QPointer<InitErrorScreenState> self(this);
    setBusy(true);
    // Stays null on success; that is how the code below tells the outcomes apart.
    QString failure;
    try {
        if (clearData_) {
            auto clearing = clearData_();
            co_await clearing;
        }
    } catch (...) {
        failure = compactError(std::current_exception());
    }
    if (self.isNull()) {
        co_return;
    }
    if (!failure.isNull()) {
        commonPrint.log(QStringLiteral("Clear data failed: ") + failure);
        // After a failure the exit action is not run, and both actions can be tried again.
        setBusy(false);
        emit notice(currentAppLocalizations().clearDataFailed(failure));
        co_return;
    }
    // runExit would return at once here, because busy_ is still set.
    auto leaving = leave();
    co_await leaving;
}

QCoro::Task<void> InitErrorScreenState::runExit()
{
    if (busy_) {
        co_return;
    }
    setBusy(true);
    auto leaving = leave();
    co_await leaving;
}

QCoro::Task<void> InitErrorScreenState::leave()
{
    QPointer<InitErrorScreenState> self(this);
    try {
        // A missing exit action is treated like one that returned.
        if (exit_) {
            auto leaving = exit_();
            co_await leaving;
        }
    } catch (...) {
        commonPrint.log(QStringLiteral("Exit failed: ") + compactError(std::current_exception()));
    }
    // The exit action ends the process; one that came back must not leave
    // the user before two disabled buttons.
    if (!self.isNull()) {
        setBusy(false);
    }
}

void InitErrorScreenState::setBusy(bool busy)
{
    if (busy_ != busy) {
        busy_ = busy;
        emit busyChanged();
    }
}

} // namespace tovrin
