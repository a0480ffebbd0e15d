/*
 * Holds the input of a form for key and value entries, validates it and turns it into [key, value]
 * pairs. The form works in one of two modes: the single one checks keyText_ and valueText_ afresh
 * through `issue`, the batch one relies on lastParse_, the stored result of parsing batchText_.
 * The derived texts and error flags are computed when read, so the one signal `changed` refreshes
 * them all. A failed `submit` sets showIssues_, which the error getters wait for.
 */
#include "views/editors/map_entry_form_state.h"

#include "l10n/app_localizations.h"
#include "l10n/locale_notifier.h"

#include <QVariantList>

namespace tovrin {

MapEntryFormState::MapEntryFormState(QObject *parent)
    : QObject(parent)
{
    // The getters look up localized texts on each read, so a newly loaded locale only needs this
    // signal to show.
    connect(&LocaleNotifier::instance(), &LocaleNotifier::localeLoaded, this, &MapEntryFormState::changed);
}

void MapEntryFormState::setTitle(const QString &title)
{
    title_ = title;
    emit changed();
}

void MapEntryFormState::setEntry(const QStringList &entry)
{
    entry_ = entry;
    // Any other size means adding, and leaves the typed texts alone.
    if (entry_.size() == 2) {
        keyText_ = entry_[0];
        valueText_ = entry_[1];
    }
    emit changed();
}

void MapEntryFormState::setExistingKeys(const QStringList &keys)
{
    existingKeys_ = keys;
    emit changed();
}

QString MapEntryFormState::formTitle() const
{
    const AppLocalizations &l10n = currentAppLocalizations();
    if (batchMode_) {
        return l10n.batchAdd();
    }
    return adding() ? l10n.add() : l10n.edit();
}

QString MapEntryFormState::toggleLabel() const
{
    const AppLocalizations &l10n = currentAppLocalizations();
    return batchMode_ ? l10n.singleAdd() : l10n.batchAdd();
}

QString MapEntryFormState::batchTip() const
{
    return currentAppLocalizations().batchMapInputTip();
}

QString MapEntryFormState::batchPreview() const
{
    return batchInput().previewOf(currentAppLocalizations(), batchText_, lastParse_).value_or(QString());
}

// Built anew on each call, so the title, the tip and the existing keys are current. The parser
// captures its own copy of the keys and does not depend on this object.
BatchInput<InputEntry> MapEntryFormState::batchInput() const
{
    BatchInput<InputEntry> input;
    input.label = title_;
    input.tip = currentAppLocalizations().batchMapInputTip();
    const QSet<QString> existing(existingKeys_.begin(), existingKeys_.end());
    input.parse = [existing](const QString &text) { return parseMapInput(text, existing); };
    input.issueMessage = &MapEntryFormState::batchIssueMessage;
    return input;
}

QString MapEntryFormState::batchIssueMessage(const InputIssue &issue)
{
    const AppLocalizations &l10n = currentAppLocalizations();
    switch (issue.kind) {
    case InputIssueKind::keyTooLong:
        return l10n.maxLengthTip(l10n.key(), kInputKeyMaxLength);
    case InputIssueKind::valueTooLong:
        return l10n.maxLengthTip(l10n.value(), kInputValueMaxLength);
    case InputIssueKind::missingValue:
        return l10n.emptyTip(l10n.value());
    case InputIssueKind::invalidUrl:
    case InputIssueKind::invalidValue:
        return l10n.urlTip(l10n.value());
    }
    return {};
}

// The checks run in field order and stop at the first hit, so keyError and valueError are not true
// together.
std::optional<MapEntryFormState::Issue> MapEntryFormState::issue() const
{
    const AppLocalizations &l10n = currentAppLocalizations();
    const QString key = keyText_.trimmed();
    if (key.isEmpty()) {
        return Issue{Field::key, l10n.emptyTip(l10n.key())};
    }
    // An edited entry may keep its own key. Editing [a, 1] with existing keys a and b, "a " trims
    // to a and passes, while b is reported as existing.
    const bool renamed = adding() || key != entry_.value(0);
    if (renamed && existingKeys_.contains(key)) {
        return Issue{Field::key, l10n.existsTip(l10n.key())};
    }
    if (valueText_.trimmed().isEmpty()) {
        return Issue{Field::value, l10n.emptyTip(l10n.value())};
    }
    return std::nullopt;
}

QString MapEntryFormState::issueText() const
{
    if (batchMode_) {
        return batchInput().errorOf(currentAppLocalizations(), lastParse_, showIssues_).value_or(QString());
    }
    if (!showIssues_) {
        return {};
    }
    const std::optional<Issue> found = issue();
    return found ? found->message : QString();
}

bool MapEntryFormState::keyError() const
{
    if (batchMode_ || !showIssues_) {
        return false;
    }
    const std::optional<Issue> found = issue();
    return found && found->field == Field::key;
}

bool MapEntryFormState::valueError() const
{
    if (batchMode_ || !showIssues_) {
        return false;
    }
    const std::optional<Issue> found = issue();
    return found && found->field == Field::value;
}

void MapEntryFormState::setKey(const QString &text)
{
    if (keyText_ != text) {
        keyText_ = text;
        emit changed();
    }
}

void MapEntryFormState::setValue(const QString &text)
{
    if (valueText_ != text) {
        valueText_ = text;
        emit changed();
    }
}

void MapEntryFormState::setBatch(const QString &text)
{
    batchText_ = text;
    // The parse is stored because the preview, the banner and `submit` all read it; a new text
    // without a new parse would leave them on the old one.
    lastParse_ = batchInput().parse(text);
    emit changed();
}

void MapEntryFormState::toggleBatch()
{
    if (!adding()) {
        return;
    }
    batchMode_ = !batchMode_;
    // The other mode starts silent, even after a failed submit in this one.
    showIssues_ = false;
    // Typed single fields carry over only into an empty batch text: key " a " and value "b" give
    // "a b", a key alone gives "a". Batch text from an earlier visit is kept.
    if (batchMode_ && batchText_.isEmpty()) {
        QStringList parts;
        for (const QString &part : {keyText_.trimmed(), valueText_.trimmed()}) {
            if (!part.isEmpty()) {
                parts.append(part);
            }
        }
        batchText_ = parts.join(u' ');
    }
    // The text seeded above did not pass through `setBatch`, so it is parsed here.
    if (batchMode_) {
        lastParse_ = batchInput().parse(batchText_);
    }
    emit changed();
}

QVariant MapEntryFormState::submit()
{
    if (batchMode_) {
        // One issue in any line holds back the whole batch, and so does a text that yields no
        // entries.
        if (lastParse_ && lastParse_->issues.isEmpty() && !lastParse_->values.isEmpty()) {
            QVariantList out;
            for (const InputEntry &entry : lastParse_->values) {
                out.append(QVariant(QStringList{entry.key, entry.value}));
            }
            return out;
        }
    } else if (!issue()) {
        // The texts are trimmed as in `issue`, so what was checked is what is returned. One pair
        // still comes in a list, the same shape as a batch.
        return QVariantList{QVariant(QStringList{keyText_.trimmed(), valueText_.trimmed()})};
    }
    // Stays set until the mode is toggled, so the errors follow further typing.
    showIssues_ = true;
    emit changed();
    return {};
}

} // namespace tovrin
