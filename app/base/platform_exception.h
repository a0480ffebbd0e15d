#pragma once

#include <QString>
#include <QVariant>

#include <exception>
#include <string>

namespace tovrin {

/// @brief A failure reported by the platform side of a channel (the host or
/// a system service): a code, a message and optional details, as the host
/// sent them.
class PlatformException : public std::exception {
public:
    explicit PlatformException(QString code, QString message = {}, QVariant details = {})
        : code_(std::move(code))
        , message_(std::move(message))
        , details_(std::move(details))
        , what_(toString().toStdString())
    {
    }

    [[nodiscard]] const QString &code() const { return code_; }
    [[nodiscard]] const QString &message() const { return message_; }
    [[nodiscard]] const QVariant &details() const { return details_; }

    /// "PlatformException(code, message, details)", details printed as text.
    [[nodiscard]] QString toString() const
    {
        const QString details = details_.isValid() ? details_.toString() : QStringLiteral("null");
        const QString message = message_.isNull() ? QStringLiteral("null") : message_;
        return QStringLiteral("PlatformException(%1, %2, %3)").arg(code_, message, details);
    }
    [[nodiscard]] const char *what() const noexcept override { return what_.c_str(); }

private:
    QString code_;
    QString message_;
    QVariant details_;
    std::string what_;
};

} // namespace tovrin
