#pragma once

#include <QString>

#include <exception>
#include <string>

namespace tovrin {

/// @brief A failure that carries one finished sentence for the user. Whoever
/// catches it at the action boundary shows the text as it is.
class MessageException : public std::exception {
public:
    explicit MessageException(QString message)
        : message_(std::move(message))
        , what_(message_.toStdString())
    {
    }

    [[nodiscard]] const QString &message() const { return message_; }
    /// The text form is the message itself, nothing added.
    [[nodiscard]] const QString &toString() const { return message_; }
    [[nodiscard]] const char *what() const noexcept override { return what_.c_str(); }

private:
    QString message_;
    std::string what_;
};

} // namespace tovrin
