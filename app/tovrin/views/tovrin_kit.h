#pragma once

#include "enum/enum.h"

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

class QQuickItem;

namespace tovrin {

/// @brief The text and notification functions of the service screens:
/// errors, notices, dates, money and traffic as text, and the guarded run of
/// an action with its success or error notification.
class TovrinKit {
public:
    /// The error's text with the first "Exception: " removed, wherever it stands.
    [[nodiscard]] static QString errorText(const std::exception_ptr &error);
    [[nodiscard]] static QString errorText(const QString &text);
    /// An error-level notification of `errorText`, while `view` is shown.
    static void showError(QObject *view, const std::exception_ptr &error);
    static void showError(QObject *view, const QString &text);
    static void showSuccess(QObject *view, const QString &text);

    /// A service notice's HTML as plain text: line breaks for break tags and
    /// closing block tags, other tags dropped, then the entities decoded
    /// (so escaped markup stays visible text), at most two line breaks in a
    /// row, trimmed.
    [[nodiscard]] static QString plainText(const std::optional<QString> &html);

    /// The local date "y-MM-dd"; "-" for none, 0 or a negative value.
    [[nodiscard]] static QString formatDate(std::optional<std::int64_t> epochSeconds);
    /// The local date and "HH:mm"; "-" below 1.
    [[nodiscard]] static QString formatDateTime(std::int64_t epochSeconds);
    /// "¥" and the amount in cents with two decimals (-5 gives "¥-0.05").
    [[nodiscard]] static QString formatMoney(std::int64_t cents);
    /// The traffic text ("1.5KB", "1MB", "0B").
    [[nodiscard]] static QString formatTraffic(std::int64_t bytes);

    /// The surface colour one tier above the view's own (page becomes
    /// card, card becomes block, block and inset become inset).
    [[nodiscard]] static QColor tovrinWellColor(QQuickItem *view);

    /// Whether `view` is still shown: alive and, for an item, in a window.
    [[nodiscard]] static bool mounted(const QPointer<QObject> &view);

    using Action = std::function<QCoro::Task<void>()>;
    using Answer = std::function<QCoro::Task<bool>()>;
    /// Awaits the action: true after it completed (with the success text
    /// shown), false after it threw (with the error shown). Notifications
    /// are dropped once the view is gone; nothing is rethrown.
    static QCoro::Task<bool> runGuarded(QPointer<QObject> view, Action action, QString successText);
    /// The same for an action that answers yes or no: a no shows
    /// `refusalText` as an error and gives false.
    static QCoro::Task<bool> runGuarded(
        QPointer<QObject> view, Answer action, QString successText, QString refusalText);

private:
    static void notify(QObject *view, const QString &text, MessageLevel level);
};

} // namespace tovrin
