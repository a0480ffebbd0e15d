/*
 * Keeps a page's list of user agent strings in step with two providers: the stored list in the app
 * settings and the chosen value in the patch config. Changes go out through save and select; the
 * subscriptions made in setContainer lead back to refresh, the one place that assigns shown_ and
 * chosen_ and emits changed. Without a container, reads and writes do nothing. Adding, editing and
 * removing are coroutines that wait for a dialog, then check the shared alive_ flag before they
 * touch the object again.
 */
#include "views/general/user_agents_state.h"

#include "common/dialogs/dialog.h"
#include "providers/config.h"
#include "state/provider_scope.h"

#include <QQmlEngine>
#include <QSet>

namespace tovrin {

QString userAgentLabel()
{
    return QStringLiteral("User-Agent");
}

// Comparison is exact, and the first occurrence keeps its place: stored [A, B, A] with C chosen
// gives [A, B, C].
QStringList visibleUserAgents(const QStringList &stored, const std::optional<QString> &chosen)
{
    QStringList shown;
    QSet<QString> seen;
    for (const QString &entry : stored) {
        if (!seen.contains(entry)) {
            seen.insert(entry);
            shown.append(entry);
        }
    }
    if (chosen && !seen.contains(*chosen)) {
        shown.append(*chosen);
    }
    return shown;
}

QString userAgentInputFilter(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        // The two separators have Unicode categories of their own, so the control test alone would
        // let them through. Ordinary spaces stay; the ends are trimmed later.
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            continue;
        }
        kept.append(c);
    }
    return kept;
}

std::optional<QString> validateUserAgent(
    const QString &text, const std::optional<QString> &editing, const QStringList &shown, const AppLocalizations &l10n)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return l10n.emptyTip(userAgentLabel());
    }
    // An unset `editing` differs from every string, so when adding, any match is a duplicate. When
    // editing A, the text " A " trims to A and passes.
    if (trimmed != editing && shown.contains(trimmed)) {
        return l10n.existsTip(userAgentLabel());
    }
    return std::nullopt;
}

QStringList replacedUserAgent(QStringList shown, const QString &entry, const QString &text)
{
    for (QString &current : shown) {
        if (current == entry) {
            current = text;
        }
    }
    return shown;
}

UserAgentsViewState::UserAgentsViewState(QObject *parent)
    : QObject(parent)
{
}

// Waiting coroutines hold their own pointer to this flag, so they can still read it after the
// object is gone.
UserAgentsViewState::~UserAgentsViewState()
{
    *alive_ = false;
}

void UserAgentsViewState::componentComplete()
{
    // A container already given from C++ is kept.
    if (container_ == nullptr) {
        if (const QQmlEngine *engine = qmlEngine(this)) {
            setContainer(ProviderScope::of(engine));
        }
    }
}

void UserAgentsViewState::setContainer(ProviderContainer *container)
{
    container_ = container;
    // Closed before the null check, so passing null also stops the listening; the last shown
    // values then stay as they are.
    settingWatch_.close();
    patchWatch_.close();
    if (container_ == nullptr) {
        return;
    }
    settingWatch_ = container_->listen(appSettingProvider, [this](const AppSettingProps &) { refresh(); });
    patchWatch_ = container_->listen(patchClashConfigProvider, [this](const PatchClashConfig &) { refresh(); });
    refresh();
}

void UserAgentsViewState::refresh()
{
    if (container_ == nullptr) {
        return;
    }
    const QStringList stored = container_->read(appSettingProvider).userAgents;
    std::optional<QString> chosen = container_->read(patchClashConfigProvider).globalUa;
    QStringList shown = visibleUserAgents(stored, chosen);
    // A refresh that finds the same list and choice emits nothing, for instance when only a hidden
    // duplicate was stored.
    if (shown != shown_ || chosen != chosen_) {
        shown_ = std::move(shown);
        chosen_ = std::move(chosen);
        emit changed();
    }
}

void UserAgentsViewState::save(const QStringList &list)
{
    if (container_ == nullptr) {
        return;
    }
    // Starts from the present settings and alters one field, so the others survive. The lambda
    // borrows `list`, which must outlive the call.
    container_->notifier(appSettingProvider).update([&list](AppSettingProps props) {
        props.userAgents = list;
        return props;
    });
}

void UserAgentsViewState::select(const QVariant &value)
{
    if (container_ == nullptr) {
        return;
    }
    const std::optional<QString> chosen
        = value.isNull() || !value.isValid() ? std::nullopt : std::optional<QString>(value.toString());
    container_->notifier(patchClashConfigProvider).update([&chosen](PatchClashConfig patch) {
        patch.globalUa = chosen;
        return patch;
    });
}

void UserAgentsViewState::reorder(int from, int to)
{
    const int count = static_cast<int>(shown_.size());
    if (from < 0 || from >= count || to < 0 || to >= count || from == to) {
        return;
    }
    // The entry ends at index `to`: moving 0 to 2 in [A, B, C] stores [B, C, A]. Since the shown
    // list is what gets saved, a chosen value that was not stored becomes stored.
    QStringList next = shown_;
    next.move(from, to);
    save(next);
}

void UserAgentsViewState::add()
{
    (void)addEntry();
}

void UserAgentsViewState::edit(const QString &entry)
{
    (void)editEntry(entry);
}

void UserAgentsViewState::remove(const QString &entry)
{
    (void)removeEntry(entry);
}

QCoro::Task<std::optional<QString>> UserAgentsViewState::showInputDialog(std::optional<QString> entry)
{
    const AppLocalizations &l10n = currentAppLocalizations();
    // Checked against the list as it is now, while the dialog is open.
    const QStringList shown = shown_;
    const std::optional<QString> editing = entry;
    InputDialogContent content;
    content.title = editing ? l10n.edit() : l10n.add();
    content.value = editing.value_or(QString());
    content.hintText = l10n.userAgent();
    content.maxLength = kUserAgentMaxLength;
    content.inputFilter = userAgentInputFilter;
    // Captures copies, so the check needs neither this object nor the coroutine's locals.
    content.validator = [shown, editing](const QString &text) {
        return validateUserAgent(text, editing, shown, currentAppLocalizations());
    };
    auto asking = dialogs.showCommonDialog(std::move(content));
    // Nothing below uses the object, so its callers can test their alive flag after this returns.
    const std::optional<QVariant> result = co_await asking;
    if (!result || !result->isValid() || result->isNull()) {
        co_return std::nullopt;
    }
    co_return result->toString().trimmed();
}

QCoro::Task<> UserAgentsViewState::addEntry()
{
    const std::shared_ptr<bool> alive = alive_;
    auto asking = showInputDialog(std::nullopt);
    const std::optional<QString> text = co_await asking;
    if (!*alive || !text) {
        co_return;
    }
    // Reads shown_ after the wait, so changes made while the dialog was open are kept.
    save(shown_ + QStringList{*text});
}

QCoro::Task<> UserAgentsViewState::editEntry(QString entry)
{
    const std::shared_ptr<bool> alive = alive_;
    const QString edited = entry;
    auto asking = showInputDialog(edited);
    const std::optional<QString> text = co_await asking;
    if (!*alive || !text || *text == edited) {
        co_return;
    }
    save(replacedUserAgent(shown_, edited, *text));
    // The choice must follow the edit. With [A, B] and A chosen, editing A to C stores [C, B];
    // were A still chosen, visibleUserAgents would show [C, B, A].
    if (chosen_ == edited) {
        select(*text);
    }
}

QCoro::Task<> UserAgentsViewState::removeEntry(QString entry)
{
    const std::shared_ptr<bool> alive = alive_;
    const QString removed = entry;
    const AppLocalizations &l10n = currentAppLocalizations();
    MessageOptions options;
    options.confirmText = l10n.delete_();
    options.destructive = true;
    auto asking = dialogs.showMessage(l10n.deleteTip(userAgentLabel()), std::move(options));
    const std::optional<bool> answer = co_await asking;
    // A closed dialog gives no answer, which also differs from true and so counts as a refusal.
    if (answer != true || !*alive) {
        co_return;
    }
    QStringList next = shown_;
    next.removeAll(removed);
    save(next);
    // Without this reset, visibleUserAgents would append the removed string again as the chosen
    // one.
    if (chosen_ == removed) {
        select(QVariant());
    }
}

} // namespace tovrin
