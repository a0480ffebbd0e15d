#pragma once

// The one-field input dialog's logic. The QML view shows it and forwards
// edits and presses; the dialog decides what the text may be, which
// secondary action is offered and what the dialog closes with.

#include "common/dialogs/dialog_host.h"
#include "ui/input/input_formatters.h"

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tovrin {

class InputDialog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the dialog host for one input dialog")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString hintText READ hintText CONSTANT)
    Q_PROPERTY(QString suffixText READ suffixText CONSTANT)
    Q_PROPERTY(bool obscureText READ obscureText CONSTANT)
    Q_PROPERTY(int inputMethodHints READ inputMethodHints CONSTANT)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    /// The validator's message once the user has changed the text; empty
    /// while it passes or before any change.
    Q_PROPERTY(QString errorText READ errorText NOTIFY textChanged)
    /// Reset replaces Cancel while a reset value is offered and the text
    /// differs from it.
    Q_PROPERTY(bool showsReset READ showsReset NOTIFY textChanged)
    Q_PROPERTY(bool closed READ closed NOTIFY finished)

public:
    explicit InputDialog(InputDialogContent content, QObject *parent = nullptr);

    [[nodiscard]] QString title() const { return content_.title; }
    [[nodiscard]] QString hintText() const { return content_.hintText; }
    [[nodiscard]] QString suffixText() const { return content_.suffixText.value_or(QString()); }
    [[nodiscard]] bool obscureText() const { return content_.isSecret; }
    /// The keyboard asked for: URL characters unless the caller names one;
    /// a secret field never feeds the predictive keyboard.
    [[nodiscard]] int inputMethodHints() const;
    [[nodiscard]] QString text() const { return text_; }
    [[nodiscard]] QString errorText() const;
    [[nodiscard]] bool showsReset() const;
    [[nodiscard]] bool closed() const { return closed_; }
    /// What the dialog closed with: the text, the reset value, or none.
    [[nodiscard]] const std::optional<QString> &result() const { return result_; }
    /// The same as the host's route gives it back: a string or none.
    [[nodiscard]] std::optional<QVariant> routeResult() const;
    /// For QML: the result, undefined for none.
    Q_INVOKABLE QVariant resultValue() const { return routeResult().value_or(QVariant()); }

    /// A user edit: keeps what the formatters allow and returns it.
    Q_INVOKABLE QString edit(const QString &text);
    /// Closes with the text exactly as typed, unless it fails validation.
    Q_INVOKABLE bool submit();
    /// Reset when offered, otherwise Cancel.
    Q_INVOKABLE void secondary();
    Q_INVOKABLE void reset();
    /// Cancel, or the route dismissed: closes with none.
    Q_INVOKABLE void cancel();

signals:
    void textChanged();
    void finished();

private:
    void close(std::optional<QString> result);

    InputDialogContent content_;
    std::optional<InputFormatters> formatters_;
    QString text_;
    bool interacted_ = false;
    bool closed_ = false;
    std::optional<QString> result_;
};

/// @brief Makes input dialogs for QML rows: `InputDialogs.create({title,
/// value, suffixText, resetValue, validator, maxLength, inputLengthLimit,
/// keyboardType, obscure})`; `inputLengthLimit` caps UTF-16 code units,
/// `maxLength` user-perceived characters. The validator maps the text to an error text, or to null
/// when it passes; a reset value of undefined or null offers none; a
/// maximum length of 0 sets no limit; an obscured dialog edits a secret.
class InputDialogs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE static tovrin::InputDialog *create(const QJSValue &options);
};

} // namespace tovrin
