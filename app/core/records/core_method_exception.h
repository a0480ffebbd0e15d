#pragma once

#include "base/json.h"

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace tovrin {

/// @brief The failure of a core call: the core's own error, or a transport
/// failure on the way to it. `code` is snake case ("transport_error",
/// "rule_set_empty", ...); `details` is whatever the core sent with it.
class CoreMethodException : public std::exception {
public:
    CoreMethodException(QString code, QString message, std::optional<Json> details = std::nullopt);

    [[nodiscard]] const QString &code() const { return code_; }
    [[nodiscard]] const QString &message() const { return message_; }
    [[nodiscard]] const std::optional<Json> &details() const { return details_; }

    /// The core is gone or unreachable, rather than refusing the call.
    [[nodiscard]] bool isCoreUnavailable() const;

    /// "CoreMethodException(<code>, <message>, <details>)", absent details as "null".
    [[nodiscard]] QString toString() const;
    [[nodiscard]] const char *what() const noexcept override { return what_.c_str(); }

private:
    QString code_;
    QString message_;
    std::optional<Json> details_;
    std::string what_;
};

} // namespace tovrin
