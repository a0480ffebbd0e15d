#pragma once

// @brief What the start-up error page does: copy the details, clear the
// data and leave, or leave. The page reads no provider: it has only the
// error, its trace and the two actions it is given.

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tovrin {

class InitErrorScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the start-up error application")
    Q_PROPERTY(QString error READ error CONSTANT)
    Q_PROPERTY(QString stackTrace READ stackTrace CONSTANT)
    /// While a clear or an exit runs: Clear data and Exit are disabled,
    /// Copy never is.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    using Action = std::function<QCoro::Task<void>()>;

    InitErrorScreenState(QString error, QString stackTrace, Action clearData, Action exit, QObject *parent = nullptr);

    [[nodiscard]] QString error() const { return error_; }
    [[nodiscard]] QString stackTrace() const { return stackTrace_; }
    [[nodiscard]] bool busy() const { return busy_; }
    /// Both headings, the error and the trace, as the clipboard gets them.
    [[nodiscard]] QString details() const;

    /// Puts the details on the clipboard, then says so.
    Q_INVOKABLE void copyDetails();
    /// Clears the data once the user confirmed, then leaves; a failed clear
    /// says why and gives the buttons back.
    Q_INVOKABLE void clearData();
    Q_INVOKABLE void exit();

    /// The same, awaitable (what the invokables start).
    QCoro::Task<void> runClearData();
    QCoro::Task<void> runExit();

signals:
    void busyChanged();
    /// A short message for the snack bar.
    void notice(const QString &text);

private:
    void setBusy(bool busy);
    /// Runs the exit action; busy ends if it ever comes back.
    QCoro::Task<void> leave();

    QString error_;
    QString stackTrace_;
    Action clearData_;
    Action exit_;
    bool busy_ = false;
};

} // namespace tovrin
