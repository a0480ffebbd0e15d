#pragma once

#include "enum/enum.h"

#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

/// A compact button on a notification: pressing it dismisses the message and
/// runs the action. Two actions are equal only when they are the same object.
struct MessageAction {
    QString label;
    std::shared_ptr<const std::function<void()>> action;

    [[nodiscard]] bool operator==(const MessageAction &other) const
    {
        return label == other.label && action == other.action;
    }
};

/// @brief One in-app notification. It holds a function, so it stays on the
/// UI thread.
struct CommonMessage {
    /// A random UUID (version 4), given when the message is queued.
    QString id;
    /// Never empty once queued.
    QString text;
    MessageLevel level = MessageLevel::info;
    std::chrono::microseconds duration{0};
    std::optional<MessageAction> actionState;

    bool operator==(const CommonMessage &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
};

/// @brief One labelled text value with its validator (the list-entry editor).
struct Field {
    QString label;
    /// The starting text; empty for a new entry.
    QString value;
    /// An error text for the entered text, or none when it is acceptable.
    /// Two validators are equal only when they are the same object.
    std::shared_ptr<const std::function<std::optional<QString>(const std::optional<QString> &)>> validator;

    bool operator==(const Field &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
};

} // namespace tovrin

template <> struct std::hash<tovrin::CommonMessage> {
    size_t operator()(const tovrin::CommonMessage &message) const noexcept { return message.hash(); }
};
template <> struct std::hash<tovrin::Field> {
    size_t operator()(const tovrin::Field &field) const noexcept { return field.hash(); }
};
