/*
 * Keeps the state of an entry dialog that has a single value text and, when a batch parser is
 * present, a batch text of its own. Edits and the mode toggle change that state and emit
 * changed(), and the messages and canSubmit() are worked out from it on each read. submit() and
 * cancel() both end in close(), after which edits, toggles and further submits do nothing.
 */
#include "views/form/entry_dialog.h"

#include "ui/input/input_formatters.h"

namespace tovrin {

QString EntryDialog::title() const
{
    return batchMode_ ? currentAppLocalizations().batchAdd() : title_;
}

QString EntryDialog::toggleLabel() const
{
    const AppLocalizations &l10n = currentAppLocalizations();
    return batchMode_ ? l10n.singleAdd() : l10n.batchAdd();
}

std::optional<QString> EntryDialog::validateValue() const
{
    if (validator_ && *validator_) {
        if (std::optional<QString> message = (*validator_)(valueText_)) {
            return message;
        }
    }
    // Reached without a validator too, or when it passes the text: an empty text is rejected
    // either way.
    if (!valueText_.isEmpty()) {
        return std::nullopt;
    }
    return currentAppLocalizations().emptyTip(currentAppLocalizations().value());
}

QString EntryDialog::valueError() const
{
    return interacted_ ? validateValue().value_or(QString()) : QString();
}

QString EntryDialog::batchAssist() const
{
    if (!batch_) {
        return {};
    }
    if (parsed_ && parsed_->preview) {
        return *parsed_->preview;
    }
    return batch_->tip;
}

QString EntryDialog::batchError() const
{
    return parsed_ ? parsed_->issues.value_or(QString()) : QString();
}

bool EntryDialog::canSubmit() const
{
    if (!batchMode_) {
        return true;
    }
    // Single mode may always try, since submit() then reveals the message. A batch needs one
    // accepted value and no issue: five good lines and one bad one block it.
    return parsed_ && !parsed_->hasIssues && !parsed_->values.isEmpty();
}

QVariant EntryDialog::resultValue() const
{
    return result_ ? QVariant(*result_) : QVariant();
}

QString EntryDialog::editValue(const QString &text)
{
    const QString kept
        = maxLength_ > 0 ? InputFormatting::apply(InputFormatting::limited(std::nullopt, maxLength_), text) : text;
    // An unchanged text still counts as the first edit, because interacted_ is what lets
    // valueError() speak.
    if (closed_ || (kept == valueText_ && interacted_)) {
        return kept;
    }
    valueText_ = kept;
    interacted_ = true;
    emit changed();
    return kept;
}

void EntryDialog::editBatch(const QString &text)
{
    if (closed_ || !batch_ || (text == batchText_ && parsed_)) {
        return;
    }
    batchText_ = text;
    parsed_ = batch_->parse(batchText_);
    emit changed();
}

void EntryDialog::toggleBatch()
{
    if (closed_ || !batch_) {
        return;
    }
    batchMode_ = !batchMode_;
    if (batchMode_) {
        // The single text seeds an empty batch only: a batch the user
        // already wrote is never overwritten by switching back and forth.
        if (batchText_.isEmpty()) {
            batchText_ = valueText_.trimmed();
        }
        // Seeding bypasses editBatch(), so the parse is renewed here to match the text.
        parsed_ = batch_->parse(batchText_);
    }
    emit changed();
}

bool EntryDialog::submit()
{
    if (closed_ || !canSubmit()) {
        return false;
    }
    if (batchMode_) {
        close(parsed_->values);
        return true;
    }
    // Set before validating, so a refused submit of an untouched field shows its message.
    if (!interacted_) {
        interacted_ = true;
        emit changed();
    }
    if (validateValue()) {
        return false;
    }
    close(QVariantList{convert_(valueText_)});
    return true;
}

void EntryDialog::cancel()
{
    if (!closed_) {
        close(std::nullopt);
    }
}

void EntryDialog::close(std::optional<QVariantList> result)
{
    // State comes before the signal, so that handlers of finished() read the final result.
    closed_ = true;
    result_ = std::move(result);
    emit finished();
}

} // namespace tovrin
