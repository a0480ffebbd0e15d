#pragma once

#include <QString>

#include <stdexcept>

namespace tovrin {

/// @brief An operation used in a state that does not allow it ("IPC
/// transport is closed", "Native bridge is not initialised"). what() is the
/// message alone, so log lines read naturally.
class StateError : public std::runtime_error {
public:
    explicit StateError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
};

} // namespace tovrin
