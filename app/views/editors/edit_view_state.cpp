/*
 * Keeps the working copy of an editor's entries and changes it on request. Once the component
 * completes, `setItems` parses the given items into `initialEntries_` and `entries_`; from then on
 * each edit builds new lists and passes them to `setEntries`, which refills the model and emits
 * entriesChanged. `rowIds_` runs parallel to `entries_`, so both lists must be changed together.
 * The selection is a set of keys held in the provider container, and its listener brings changes
 * back through `noteSelectionChange`. Destructive steps can first be put to the user as a dialog.
 */
#include "views/editors/edit_view_state.h"

#include "base/snowflake.h"
#include "common/dialogs/dialog.h"
#include "l10n/app_localizations.h"
#include "providers/app.h"
#include "state/provider_scope.h"
#include "ui/navigator/drag_back_route.h"
#include "ui/navigator/navigator.h"
#include "ui/navigator/page_route.h"

#include <QQmlEngine>

#include <QCoroTask>

namespace tovrin {

namespace {

// The parameters are taken by value: the coroutine outlives the caller's arguments once it
// suspends, and references to them would dangle.
QCoro::Task<> askThenRun(std::shared_ptr<bool> alive, QString message, QString confirm, std::function<void()> step)
{
    MessageOptions options;
    options.confirmText = std::move(confirm);
    options.destructive = true;
    auto asking = dialogs.showMessage(std::move(message), std::move(options));
    const std::optional<bool> answer = co_await asking;
    // The flag is read after the wait, since the page may have gone while the dialog was open. A
    // dialog closed without an answer gives nullopt, which does not equal true.
    if (answer == true && *alive) {
        step();
    }
}

} // namespace

EditViewState::EditViewState(QObject *parent)
    : QObject(parent)
    , selectionKey_(uniqueId())
    , model_(new KeyedListModel<EditEntryRow, int>([](const EditEntryRow &row) { return row.rowId; }, this))
{
}

// askThenRun shares this flag, so an answer that comes after destruction finds it false and runs
// no step.
EditViewState::~EditViewState()
{
    *alive_ = false;
}

void EditViewState::classBegin()
{
}

void EditViewState::componentComplete()
{
    // A container set earlier from C++ is kept. An object not made by QML has no engine and goes
    // without one.
    if (container_ == nullptr) {
        if (const QQmlEngine *engine = qmlEngine(this)) {
            setContainer(ProviderScope::of(engine));
        }
    }
    // The flag must be set first, or `setItems` would return early again. Parsing waits until now
    // because entryOf depends on isMap_, and QML may assign `items` before `isMap`.
    complete_ = true;
    setItems(items_);
}

void EditViewState::setContainer(ProviderContainer *container)
{
    if (container_ == container) {
        return;
    }
    container_ = container;
    selectionWatch_.close();
    if (container_ != nullptr) {
        selectionWatch_
            = container_->listen(itemsProvider(selectionKey_), [this](const auto &) { noteSelectionChange(); });
    }
    // The new container may hold another selection than the old one, so readers are told at once
    // rather than at the next change.
    noteSelectionChange();
}

void EditViewState::noteSelectionChange()
{
    emit selectionChanged();
    // selecting_ is the state last announced. Going from 0 to 1 selected keys flips it and emits
    // both signals; going from 1 to 2 emits selectionChanged alone.
    if (selecting() != selecting_) {
        selecting_ = !selecting_;
        emit selectingChanged();
    }
}

void EditViewState::setIsMap(bool isMap)
{
    if (isMap_ != isMap) {
        isMap_ = isMap;
        emit entriesChanged();
    }
}

// Both lists are tested below: initialEntries_ still blocks a new copy after every entry was
// deleted, and entries_ does so after an editor that began empty was added to. While both are
// empty, a later list is still taken.
void EditViewState::setItems(const QVariant &items)
{
    items_ = items;
    if (!complete_) {
        return;
    }
    // The copy is made once, when the page starts; later items are ignored.
    if (!initialEntries_.isEmpty() || !entries_.isEmpty()) {
        return;
    }
    QList<EditEntry> entries;
    for (const QVariant &item : items.toList()) {
        if (const std::optional<EditEntry> entry = entryOf(item)) {
            entries.append(*entry);
        }
    }
    initialEntries_ = entries;
    // The starting entries keep their row ids, so `reset` brings back the same rows and not merely
    // equal texts.
    initialRowIds_ = newRowIds(entries.size());
    setEntries(std::move(entries), initialRowIds_);
}

QList<int> EditViewState::newRowIds(qsizetype count)
{
    QList<int> ids;
    ids.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        // The counter only goes up, so the id of a deleted row is not given to a new one.
        ids.append(nextRowId_++);
    }
    return ids;
}

std::optional<EditEntry> EditViewState::entryOf(const QVariant &value) const
{
    if (!isMap_) {
        // Anything convertible to text passes, so the number 42 becomes "42"; a nested
        // QVariantList is refused.
        if (!value.canConvert<QString>() || value.typeId() == QMetaType::QVariantList) {
            return std::nullopt;
        }
        return EditEntry{value.toString(), QString()};
    }
    const QStringList pair = value.toStringList();
    if (pair.size() != 2) {
        return std::nullopt;
    }
    return EditEntry{pair[0], pair[1]};
}

// The lists must be equally long, as rowIds_ is indexed by entry position. The model is refilled
// before the signal, so handlers find rows that match the entries.
void EditViewState::setEntries(QList<EditEntry> entries, QList<int> rowIds)
{
    entries_ = std::move(entries);
    rowIds_ = std::move(rowIds);
    std::vector<EditEntryRow> rows;
    rows.reserve(entries_.size());
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        const EditEntry &entry = entries_[i];
        rows.push_back(EditEntryRow{rowIds_[i], entry.key, entry.key, entry.value});
    }
    model_->setRows(std::move(rows));
    emit entriesChanged();
}

QVariantList EditViewState::entries() const
{
    QVariantList out;
    out.reserve(entries_.size());
    for (const EditEntry &entry : entries_) {
        out.append(isMap_ ? QVariant(QStringList{entry.key, entry.value}) : QVariant(entry.key));
    }
    return out;
}

QStringList EditViewState::ids() const
{
    QStringList out;
    out.reserve(entries_.size());
    for (const EditEntry &entry : entries_) {
        out.append(entry.key);
    }
    return out;
}

QVariant EditViewState::result() const
{
    if (!isMap_) {
        return ids();
    }
    return entries();
}

void EditViewState::attach(QQuickItem *page)
{
    auto *route = qobject_cast<PageRoute *>(Navigator::routeOf(page));
    const bool dragBack = route != nullptr && route->kind() != PageRoute::Kind::first;
    if (dragBack) {
        // The route may call the function after this object is gone; the QPointer is then null and
        // the result is an empty QVariant.
        QPointer<EditViewState> self(this);
        route->setPageResult([self]() { return self ? self->result() : QVariant(); });
    }
    if (dragBack_ != dragBack) {
        dragBack_ = dragBack;
        emit dragBackChanged();
    }
}

bool EditViewState::back()
{
    if (selecting()) {
        clearSelection();
        return false;
    }
    return true;
}

QSet<QString> EditViewState::selectionSet() const
{
    if (container_ == nullptr) {
        return {};
    }
    return container_->read(itemsProvider(selectionKey_));
}

QStringList EditViewState::selection() const
{
    // Walking the entries gives the keys in working order, which the set does not have, and leaves
    // out selected keys that no entry carries. A repeated key is listed once per entry.
    const QSet<QString> selected = selectionSet();
    QStringList out;
    for (const EditEntry &entry : entries_) {
        if (selected.contains(entry.key)) {
            out.append(entry.key);
        }
    }
    return out;
}

void EditViewState::storeSelection(const QSet<QString> &selection)
{
    if (container_ != nullptr) {
        container_->notifier(itemsProvider(selectionKey_)).setState(selection);
    }
}

void EditViewState::toggleSelected(const QString &id)
{
    QSet<QString> next = selectionSet();
    if (next.contains(id)) {
        next.remove(id);
    } else {
        next.insert(id);
    }
    storeSelection(next);
}

void EditViewState::selectAll()
{
    const QStringList all = ids();
    // The set folds repeated keys: ids a, b, a count as all selected once {a, b} is.
    const QSet<QString> every(all.begin(), all.end());
    storeSelection(selectionSet() == every ? QSet<QString>() : every);
}

void EditViewState::clearSelection()
{
    storeSelection({});
}

void EditViewState::deleteSelected()
{
    const QSet<QString> selected = selectionSet();
    QList<EditEntry> kept;
    QList<int> keptRows;
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        // Matching is by key, so every entry that repeats a selected key goes too.
        if (!selected.contains(entries_[i].key)) {
            kept.append(entries_[i]);
            keptRows.append(rowIds_[i]);
        }
    }
    clearSelection();
    setEntries(std::move(kept), std::move(keptRows));
}

void EditViewState::reset()
{
    setEntries(initialEntries_, initialRowIds_);
}

void EditViewState::reorder(int oldIndex, int newIndex)
{
    if (oldIndex < 0 || oldIndex >= entries_.size() || newIndex < 0 || newIndex >= entries_.size()
        || oldIndex == newIndex) {
        return;
    }
    // newIndex is the place after removal: moving 0 to 2 in [a, b, c] leaves [b, c], and inserting
    // at 2 gives [b, c, a].
    QList<EditEntry> next = entries_;
    const EditEntry moved = next.takeAt(oldIndex);
    next.insert(newIndex, moved);
    QList<int> rows = rowIds_;
    const int movedRow = rows.takeAt(oldIndex);
    rows.insert(newIndex, movedRow);
    setEntries(std::move(next), std::move(rows));
}

void EditViewState::append(const QVariant &added)
{
    QList<EditEntry> next = entries_;
    for (const QVariant &item : added.toList()) {
        if (const std::optional<EditEntry> entry = entryOf(item)) {
            next.append(*entry);
        }
    }
    // If no item could be parsed, nothing is set and no signal goes out. Keys that already exist
    // are not filtered.
    if (next.size() != entries_.size()) {
        QList<int> rows = rowIds_;
        rows.append(newRowIds(next.size() - entries_.size()));
        setEntries(std::move(next), std::move(rows));
    }
}

void EditViewState::replace(const QString &id, const QVariant &value)
{
    const std::optional<EditEntry> entry = entryOf(value);
    if (!entry) {
        return;
    }
    QList<EditEntry> next = entries_;
    for (EditEntry &current : next) {
        if (current.key == id) {
            current = *entry;
        }
    }
    // The row ids stay as they were, so a row keeps its identity even when its key changes.
    setEntries(std::move(next), rowIds_);
}

// The selection is read when the answer arrives, not when the question is asked: deleteSelected
// looks it up itself.
void EditViewState::askDelete(const QString &title)
{
    const AppLocalizations &l10n = currentAppLocalizations();
    QPointer<EditViewState> self(this);
    (void)askThenRun(alive_, l10n.deleteMultipTip(title), l10n.delete_(), [self] {
        if (self) {
            self->deleteSelected();
        }
    });
}

void EditViewState::askReset()
{
    const AppLocalizations &l10n = currentAppLocalizations();
    QPointer<EditViewState> self(this);
    (void)askThenRun(alive_, l10n.resetPageChangesTip(), l10n.reset(), [self] {
        if (self) {
            self->reset();
        }
    });
}

} // namespace tovrin
