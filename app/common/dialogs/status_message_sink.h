#pragma once

#include "enum/enum.h"

#include <QString>

#include <functional>
#include <optional>

namespace tovrin {

/// The button of an in-app notification: its label and what pressing it does
/// (pressing also dismisses the message).
struct MessageActionState {
    QString label;
    std::function<void()> onPressed;
};

/// @brief Where in-app notifications go: the shell's status manager.
/// It ignores an empty text; otherwise it queues the message (or merges it
/// into an equal one on screen) and logs "message: <text>".
class StatusMessageSink {
public:
    virtual ~StatusMessageSink() = default;
    virtual void message(const QString &text, std::optional<MessageActionState> action, MessageLevel level) = 0;
    /// Takes back a message of that text and level that a newer outcome has
    /// made untrue: hidden when shown, dropped when waiting.
    virtual void withdraw(const QString &text, MessageLevel level)
    {
        (void)text;
        (void)level;
    }
};

} // namespace tovrin
