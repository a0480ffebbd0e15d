/*
 * Carries a one-field dialog from its QML options to its single result. An edit passes the
 * caller's filter and then the formatters before it becomes the text, and the validator judges
 * that text both for the message and on submit. Submit, reset and cancel all end in close, which
 * keeps the first result and ignores later ones.
 */
#include "ui/input/input_dialog.h"

#include <QQmlEngine>

namespace tovrin {

namespace {

// Wraps each length formatter in the InputFormatter variant, so that it can share a list with the
// grapheme limit added later. Without a limit the result is none rather than an empty list.
std::optional<InputFormatters> callerFormattersOf(const InputDialogContent &content)
{
    if (!content.inputLengthLimit) {
        return std::nullopt;
    }
    InputFormatters formatters;
    for (const LengthLimitingFormatter &formatter : TextInputLimits::limit(*content.inputLengthLimit)) {
        formatters.append(formatter);
    }
    return formatters;
}

} // namespace

// The formatters and the text are built from content_, so content_ must stay declared before them.
// The starting value skips filter and formatters and may be longer than maxLength.
InputDialog::InputDialog(InputDialogContent content, QObject *parent)
    : QObject(parent)
    , content_(std::move(content))
    , formatters_(InputFormatting::limited(callerFormattersOf(content_), content_.maxLength))
    , text_(content_.value)
{
}

int InputDialog::inputMethodHints() const
{
    if (content_.isSecret) {
        return Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    }
    return content_.keyboardType.value_or(Qt::ImhUrlCharactersOnly);
}

QString InputDialog::errorText() const
{
    // The validator runs afresh on each read, but not before the first interaction, so a dialog
    // opened with a failing value starts without a message.
    if (!interacted_ || !content_.validator) {
        return {};
    }
    return content_.validator(text_).value_or(QString());
}

bool InputDialog::showsReset() const
{
    return content_.resetValue.has_value() && text_ != *content_.resetValue;
}

std::optional<QVariant> InputDialog::routeResult() const
{
    if (!result_) {
        return std::nullopt;
    }
    return QVariant(*result_);
}

QString InputDialog::edit(const QString &text)
{
    const QString filtered = content_.inputFilter ? content_.inputFilter(text) : text;
    const QString kept = InputFormatting::apply(formatters_, filtered);
    // An edit past a full field is refused whole: the text before it stays,
    // rather than the edit landing with the field's last character cut.
    const bool refused
        = kept != filtered && content_.maxLength && InputFormatting::graphemeCount(text_) >= *content_.maxLength;
    // With a limit of 5 and the text "abcde", typing X to get "abXcde" is refused and "abcde"
    // stays. A paste that turns "abc" into "abcdefg" is cut to "abcde" instead, since the field
    // was not full.
    const QString next = refused ? text_ : kept;
    // The first edit signals even if the text stays the same, because errorText also depends on
    // interacted_.
    if (next != text_ || !interacted_) {
        text_ = next;
        interacted_ = true;
        emit textChanged();
    }
    // A refused edit may emit nothing, so the return value is what tells the view which text to
    // show.
    return text_;
}

bool InputDialog::submit()
{
    if (closed_) {
        return false;
    }
    // A returned value means failure, whatever its text; the wrapper built in create turns empty
    // messages into none.
    if (content_.validator && content_.validator(text_)) {
        // The message shows from now on, even before any edit.
        if (!interacted_) {
            interacted_ = true;
            emit textChanged();
        }
        return false;
    }
    close(text_);
    return true;
}

void InputDialog::secondary()
{
    // Decided at the moment of the press: with reset value "a", the text "b" closes with "a",
    // while the text "a" closes with none.
    if (showsReset()) {
        reset();
    } else {
        cancel();
    }
}

void InputDialog::reset()
{
    if (content_.resetValue) {
        close(*content_.resetValue);
    }
}

void InputDialog::cancel()
{
    close(std::nullopt);
}

void InputDialog::close(std::optional<QString> result)
{
    if (closed_) {
        return;
    }
    // State and result are set before the signal, so a slot can read the result, and a cancel from
    // within it does nothing.
    closed_ = true;
    result_ = std::move(result);
    emit finished();
}

InputDialog *InputDialogs::create(const QJSValue &options)
{
    InputDialogContent content;
    content.title = options.property(QStringLiteral("title")).toString();
    const QJSValue value = options.property(QStringLiteral("value"));
    // Converting undefined or null would give those very words as text, so both become an empty
    // string first.
    content.value = value.isUndefined() || value.isNull() ? QString() : value.toString();
    const QString suffix = options.property(QStringLiteral("suffixText")).toString();
    if (!options.property(QStringLiteral("suffixText")).isUndefined() && !suffix.isEmpty()) {
        content.suffixText = suffix;
    }
    const QJSValue reset = options.property(QStringLiteral("resetValue"));
    if (!reset.isUndefined() && !reset.isNull()) {
        content.resetValue = reset.toString();
    }
    const QJSValue maxLength = options.property(QStringLiteral("maxLength"));
    // Zero, negative and non-numeric values leave the limit unset; a limit of 0 passed on would
    // make the formatter empty every text.
    if (maxLength.isNumber() && maxLength.toInt() > 0) {
        content.maxLength = maxLength.toInt();
    }
    const QJSValue lengthLimit = options.property(QStringLiteral("inputLengthLimit"));
    if (lengthLimit.isNumber() && lengthLimit.toInt() > 0) {
        content.inputLengthLimit = lengthLimit.toInt();
    }
    const QJSValue keyboard = options.property(QStringLiteral("keyboardType"));
    if (keyboard.isNumber()) {
        content.keyboardType = keyboard.toInt();
    }
    content.isSecret = options.property(QStringLiteral("obscure")).toBool();
    const QJSValue validator = options.property(QStringLiteral("validator"));
    if (validator.isCallable()) {
        content.validator = [validator](const QString &text) -> std::optional<QString> {
            const QJSValue error = QJSValue(validator).call({QJSValue(text)});
            // An error value from the call counts as a pass, just like undefined, null or an empty
            // message.
            if (error.isUndefined() || error.isNull() || error.isError() || error.toString().isEmpty()) {
                return std::nullopt;
            }
            return error.toString();
        };
    }
    auto *dialog = new InputDialog(std::move(content));
    // The dialog has no parent, so the QML engine may collect it once no script value refers to
    // it.
    QQmlEngine::setObjectOwnership(dialog, QQmlEngine::JavaScriptOwnership);
    return dialog;
}

} // namespace tovrin
