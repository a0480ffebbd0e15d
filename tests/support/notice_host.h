#pragma once

// Header only, for the suites that link the dialogs library.

#include "common/dialogs/dialog_host.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace tovrin::test {

/// @brief A dialog host with a root element that records the in-app notices
/// and dismisses every floating dialog at once.
class NoticeHost : public DialogHost {
public:
    QList<std::pair<QString, MessageLevel>> notices;
    /// The notices that came with a button, with it.
    QList<std::pair<QString, NotifierAction>> noticeActions;
    QObject rootElement;

    /// The notices' texts, in the order shown.
    [[nodiscard]] QStringList noticeTexts() const
    {
        QStringList out;
        for (const auto &notice : notices) {
            out.append(notice.first);
        }
        return out;
    }

    DialogContext rootNavigatorContext() const override { return const_cast<QObject *>(&rootElement); }
    DialogContext primaryFocus() const override { return nullptr; }
    std::optional<DialogRoute> routeOf(DialogContext) const override { return std::nullopt; }
    QCoro::Task<std::optional<QVariant>> showFloatingDialog(DialogContent, DialogContext, bool) override
    {
        co_return std::nullopt;
    }
    void showNotifier(
        DialogContext, const QString &text, MessageLevel level, const std::optional<NotifierAction> &action) override
    {
        notices.append({text, level});
        if (action) {
            noticeActions.append({text, *action});
        }
    }
    /// Withdrawn notices leave the list, as they leave the screen.
    void withdrawNotifier(DialogContext, const QString &text, MessageLevel level) override
    {
        notices.removeIf([&](const auto &notice) { return notice.first == text && notice.second == level; });
    }
};

} // namespace tovrin::test
