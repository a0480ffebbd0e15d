#pragma once

#include "base/platform_exception.h"
#include "channel/binary_messenger.h"
#include "channel/method_codec.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace tovrin {

/// Raised where a call is awaited that the other side does not serve.
class MissingPluginException : public std::exception {
public:
    MissingPluginException(const QString &channel, const QString &method);

    [[nodiscard]] const char *what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

/// @brief The answer to one incoming call, given to the handler.
///
/// Copies share one answer: the first of success, error or notImplemented
/// counts and later ones are ignored. It may be kept and answered on a later
/// turn. When the last copy goes unanswered, the caller hears
/// not-implemented rather than waiting for ever.
class MethodReply {
public:
    explicit MethodReply(BinaryReply reply);

    void success(const QVariant &value = {}) const;
    void error(const QString &code, const QString &message = {}, const QVariant &details = {}) const;
    void notImplemented() const;
    /// Sends whichever of the three `result` is.
    void send(const MethodResult &result) const;
    [[nodiscard]] bool answered() const;

private:
    class State;
    std::shared_ptr<State> state_;
};

/// Serves one incoming call; it must answer through `reply`, now or later.
using MethodCallHandler = std::function<void(const MethodCall &call, const MethodReply &reply)>;
using MethodResultCallback = std::function<void(const MethodResult &result)>;

/// @brief A named channel of method calls over a messenger, with the
/// standard method codec.
///
/// The channel is a light handle: two handles with the same name on the
/// same messenger are the same channel. The messenger must outlive it.
class MethodChannel {
public:
    MethodChannel(BinaryMessenger &messenger, QString name);

    [[nodiscard]] const QString &name() const { return name_; }
    [[nodiscard]] BinaryMessenger &messenger() const { return *messenger_; }

    /// Calls `method` on the other side; `onResult`, when given, hears the
    /// answer on a later turn. Without it this is an event: nothing waits.
    void call(const QString &method, const QVariant &arguments = {}, MethodResultCallback onResult = {}) const;
    /// Calls `method` and gives its value; an error reply is raised as
    /// PlatformException (the one the rest of the application catches), a not-implemented one as
    /// MissingPluginException.
    [[nodiscard]] QCoro::Task<QVariant> invokeMethod(const QString &method, const QVariant &arguments = {}) const;

    /// Installs this side's handler (an empty one removes it). A call that
    /// cannot be decoded is answered with the error "malformed_call".
    void setMethodCallHandler(MethodCallHandler handler) const;

private:
    BinaryMessenger *messenger_;
    QString name_;
};

/// @brief A named channel of plain text messages (UTF-8), one way, with no
/// answer.
class StringMessageChannel {
public:
    StringMessageChannel(BinaryMessenger &messenger, QString name);

    [[nodiscard]] const QString &name() const { return name_; }

    void send(const QString &message) const;
    void setMessageHandler(std::function<void(const QString &message)> handler) const;

private:
    BinaryMessenger *messenger_;
    QString name_;
};

} // namespace tovrin
