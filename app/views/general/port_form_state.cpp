/*
 * Keeps the port form's five texts, checks them and writes them to the patch config together.
 * Edits pass through setText, which filters them, and messages are worked out from the texts at
 * each read, so a single `changed` signal refreshes the whole form. Saving and resetting both end
 * in store(), which changes the patch, waits for the preferences to be saved and then either emits
 * `done` or raises the failure flag. The order of portFields() ties everything together: the same
 * index picks a title, a text and a patch field.
 */
#include "views/general/port_form_state.h"

#include "common/dialogs/dialog.h"
#include "l10n/locale_notifier.h"
#include "providers/actions/store_action.h"
#include "providers/config.h"
#include "state/provider_scope.h"

#include <QQmlEngine>

namespace tovrin {

const std::array<PortField, kPortFieldCount> &portFields()
{
    // Row order is relied on elsewhere: reset() treats index 0 as the mixed port, the one row that
    // may not be 0.
    static const std::array<PortField, kPortFieldCount> fields{{
        {&AppLocalizations::mixedPort, false, &PatchClashConfig::mixedPort},
        {&AppLocalizations::port, true, &PatchClashConfig::port},
        {&AppLocalizations::socksPort, true, &PatchClashConfig::socksPort},
        {&AppLocalizations::redirPort, true, &PatchClashConfig::redirPort},
        {&AppLocalizations::tproxyPort, true, &PatchClashConfig::tproxyPort},
    }};
    return fields;
}

std::optional<std::int64_t> parsePortText(const QString &text)
{
    bool ok = false;
    // Base 10 is explicit so that a leading zero never means octal: "010" is 10. Empty text fails
    // to parse and gives none.
    const qlonglong value = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

std::optional<QString> validatePort(std::size_t index, const PortTexts &texts, const AppLocalizations &l10n)
{
    // `at` throws on an index outside the five fields.
    const PortField &field = portFields().at(index);
    const QString title = (l10n.*field.title)();
    const QString &text = texts.at(index);
    if (text.isEmpty()) {
        return l10n.emptyTip(title);
    }
    const std::optional<std::int64_t> value = parsePortText(text);
    if (!value) {
        return l10n.numberTip(title);
    }
    // Returns before the range and conflict checks, so several optional ports can be 0 at once. A
    // 0 in the mixed port goes on and fails the range check.
    if (field.optional && *value == 0) {
        return std::nullopt;
    }
    if (*value < kMinPort || *value > kMaxPort) {
        return l10n.portTip(title);
    }
    // Compares numbers, not texts, so "08000" clashes with "8000". A field that doesn't parse
    // yields none and cannot match. Both fields of a clash get the message, as each is checked
    // against the other.
    for (std::size_t other = 0; other < texts.size(); ++other) {
        if (other != index && parsePortText(texts[other]) == value) {
            return l10n.portConflictTip();
        }
    }
    return std::nullopt;
}

QList<PortIssue> portIssues(const PortTexts &texts, const AppLocalizations &l10n)
{
    QList<PortIssue> issues;
    for (std::size_t index = 0; index < texts.size(); ++index) {
        if (std::optional<QString> message = validatePort(index, texts, l10n)) {
            issues.append({index, std::move(*message)});
        }
    }
    return issues;
}

PatchClashConfig withPorts(PatchClashConfig patch, const PortTexts &texts)
{
    for (std::size_t index = 0; index < texts.size(); ++index) {
        // The fallback 0 is reached just for text that is no number, so callers should pass texts
        // that have been checked.
        patch.*portFields()[index].port = parsePortText(texts[index]).value_or(0);
    }
    return patch;
}

PortFormState::PortFormState(QObject *parent)
    : QObject(parent)
{
    // Titles and messages are built in the current language when read, so a newly loaded locale
    // must make QML read them again.
    connect(&LocaleNotifier::instance(), &LocaleNotifier::localeLoaded, this, &PortFormState::changed);
}

// Lets a store or reset that is still waiting see that this object is gone.
PortFormState::~PortFormState()
{
    *alive_ = false;
}

void PortFormState::componentComplete()
{
    if (container_ == nullptr) {
        if (const QQmlEngine *engine = qmlEngine(this)) {
            setContainer(ProviderScope::of(engine));
        }
    }
}

void PortFormState::setContainer(ProviderContainer *container)
{
    container_ = container;
    if (container_ == nullptr) {
        return;
    }
    // Read once: the form keeps its own texts while it is open.
    const PatchClashConfig patch = container_->read(patchClashConfigProvider);
    // Later changes to the patch don't reach the texts; calling this again replaces whatever was
    // typed.
    for (std::size_t index = 0; index < texts_.size(); ++index) {
        texts_[index] = QString::number(patch.*portFields()[index].port);
    }
    emit changed();
}

QStringList PortFormState::texts() const
{
    return {texts_.begin(), texts_.end()};
}

QStringList PortFormState::titles() const
{
    const AppLocalizations &l10n = currentAppLocalizations();
    QStringList titles;
    for (const PortField &field : portFields()) {
        titles.append((l10n.*field.title)());
    }
    return titles;
}

QList<PortIssue> PortFormState::issues() const
{
    return portIssues(texts_, currentAppLocalizations());
}

QStringList PortFormState::messages() const
{
    // Starts as five empty texts, so fields without an issue keep an empty message and the index
    // still matches the field.
    QStringList messages(static_cast<qsizetype>(kPortFieldCount));
    for (const PortIssue &issue : issues()) {
        messages[static_cast<qsizetype>(issue.field)] = issue.message;
    }
    return messages;
}

QString PortFormState::issueText() const
{
    const QList<PortIssue> all = issues();
    if (!all.isEmpty()) {
        return all.first().message;
    }
    // Shown just when the fields have no issue, so a problem the user can correct comes before the
    // failed save.
    return saveFailed_ ? currentAppLocalizations().databaseWriteFailedTip() : QString();
}

QString PortFormState::setText(int index, const QString &text)
{
    if (index < 0 || index >= static_cast<int>(kPortFieldCount)) {
        return {};
    }
    QString digits;
    for (const QChar c : text) {
        // Takes ASCII digits alone, where QChar::isDigit would also accept those of other scripts.
        // Anything past the fifth digit is dropped: "12a3456" becomes "12345".
        if (c >= u'0' && c <= u'9' && digits.size() < kPortTextMaxLength) {
            digits.append(c);
        }
    }
    QString &current = texts_[static_cast<std::size_t>(index)];
    // After a failed save even the same text counts as an edit, so that the failure message goes
    // away.
    if (current != digits || saveFailed_) {
        current = digits;
        saveFailed_ = false;
        emit changed();
    }
    // Returned even when nothing changed: typing "80x" over "80" emits no signal, and the caller
    // needs the kept "80" to correct its display.
    return digits;
}

void PortFormState::handleUpdate()
{
    (void)update();
}

void PortFormState::handleReset()
{
    (void)reset();
}

QCoro::Task<> PortFormState::update()
{
    if (busy_ || container_ == nullptr || !issues().isEmpty()) {
        co_return;
    }
    // Passed by value, so typing during the save doesn't alter what is being stored.
    auto storing = store(texts_);
    co_await storing;
}

QCoro::Task<> PortFormState::reset()
{
    if (busy_ || container_ == nullptr) {
        co_return;
    }
    const std::shared_ptr<bool> alive = alive_;
    const AppLocalizations &l10n = currentAppLocalizations();
    MessageOptions options;
    options.confirmText = l10n.reset();
    options.cancelText = l10n.cancel();
    options.destructive = true;
    auto asking = dialogs.showMessage(l10n.resetTip(), std::move(options));
    const std::optional<bool> answer = co_await asking;
    // Covers both a refusal and a dialog closed without an answer, since an empty optional also
    // differs from true.
    if (answer != true || !*alive) {
        co_return;
    }
    // The form's texts stay as typed: it closes once the defaults are kept.
    PortTexts defaults;
    // The optional ports are turned off, and the mixed port takes the model's own default.
    defaults.fill(QStringLiteral("0"));
    defaults[0] = QString::number(PatchClashConfig{}.mixedPort);
    auto storing = store(defaults);
    co_await storing;
}

QCoro::Task<> PortFormState::store(PortTexts texts)
{
    const std::shared_ptr<bool> alive = alive_;
    ProviderContainer *const container = container_;
    // Made before the change, the store action goes back to the document
    // as it was when the save is refused.
    StoreAction &storeAction = container->notifier(storeActionProvider);
    container->notifier(patchClashConfigProvider).update([&texts](const PatchClashConfig &patch) {
        return withPorts(patch, texts);
    });
    // Set before the wait, so update() and reset() refuse to start while the save runs.
    setBusy(true);
    auto saving = storeAction.savePreferences();
    const bool saved = co_await saving;
    // If the form is gone, the save's outcome has no one to tell, and no member may be touched.
    if (!*alive) {
        co_return;
    }
    setBusy(false);
    if (saved) {
        emit done();
        co_return;
    }
    // setBusy has already emitted `changed` with this flag still unset, so the banner needs the
    // second signal below.
    saveFailed_ = true;
    emit changed();
}

void PortFormState::setBusy(bool busy)
{
    if (busy_ != busy) {
        busy_ = busy;
        emit changed();
    }
}

} // namespace tovrin
