#pragma once

#include <QString>

#include <stdexcept>

namespace tovrin {

/// @brief A refused argument: what() is the message; name() names the
/// argument when the thrower knows it (empty otherwise).
class ArgumentError : public std::invalid_argument {
public:
    explicit ArgumentError(const QString &message, QString name = {})
        : std::invalid_argument(message.toStdString())
        , name_(std::move(name))
        , message_(message)
    {
    }

    [[nodiscard]] const QString &name() const { return name_; }
    [[nodiscard]] const QString &message() const { return message_; }

private:
    QString name_;
    QString message_;
};

} // namespace tovrin
