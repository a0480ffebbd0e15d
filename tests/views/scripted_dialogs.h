#pragma once

// A dialog host whose user is a script: each floating dialog is recorded and
// answered by the next scripted step (dismissed when none is left). An
// input dialog is worked through the kit's own controller, so its filters,
// limits and checks run as they do on screen.

#include "common/dialogs/dialog_host.h"
#include "ui/input/input_dialog.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <variant>

namespace tovrin::test {

class ScriptedDialogHost : public DialogHost {
public:
    using Step = std::function<std::optional<QVariant>(const DialogContent &)>;

    QList<DialogContent> shown;
    QList<Step> steps;
    /// Every message an input dialog showed under its field.
    QStringList inputErrors;
    QStringList notices;
    QObject root;

    DialogContext rootNavigatorContext() const override { return const_cast<QObject *>(&root); }
    DialogContext primaryFocus() const override { return nullptr; }
    std::optional<DialogRoute> routeOf(DialogContext) const override { return std::nullopt; }
    QCoro::Task<std::optional<QVariant>> showFloatingDialog(DialogContent content, DialogContext, bool) override
    {
        shown.append(content);
        if (steps.isEmpty()) {
            co_return std::nullopt;
        }
        const Step step = steps.takeFirst();
        co_return step(content);
    }
    void showNotifier(DialogContext, const QString &text, MessageLevel, const std::optional<NotifierAction> &) override
    {
        notices.append(text);
    }

    /// Types (or pastes) `text` over the field's content and submits; a
    /// refused submit cancels the dialog.
    Step typing(const QString &text)
    {
        return [this, text](const DialogContent &content) -> std::optional<QVariant> {
            InputDialog dialog(std::get<InputDialogContent>(content));
            dialog.edit(text);
            if (!dialog.errorText().isEmpty()) {
                inputErrors.append(dialog.errorText());
            }
            if (!dialog.submit()) {
                dialog.cancel();
            }
            return dialog.routeResult();
        };
    }

    /// Answers a message with its confirm (true) or cancel (false) button.
    static Step answering(bool confirm)
    {
        return [confirm](const DialogContent &) -> std::optional<QVariant> { return QVariant(confirm); };
    }

    /// The titles of the dialogs shown, in order.
    [[nodiscard]] QStringList titles() const
    {
        QStringList out;
        for (const DialogContent &content : shown) {
            if (const auto *message = std::get_if<CommonDialogContent>(&content)) {
                out.append(message->title);
            } else if (const auto *input = std::get_if<InputDialogContent>(&content)) {
                out.append(input->title);
            }
        }
        return out;
    }
};

} // namespace tovrin::test
