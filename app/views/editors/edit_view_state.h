#pragma once

// @brief The shared state of the list and map editors: the working copy of
// the entries, the copy they started from, and the page's selection, kept in
// the container under a key of its own.

#include "state/keyed_list_model.h"
#include "state/provider_container.h"

#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <utility>

namespace tovrin {

/// One entry of an editor: a text of the list editor (its key, no value),
/// or a key and its value of the map editor. Its id is the key.
struct EditEntry {
    QString key;
    QString value;
    bool operator==(const EditEntry &) const = default;
};

/// One row of an editor's list, for QML: `rowId` (the row's own identity,
/// kept through edits and moves), `entryId` (the key), `key`, `value`.
struct EditEntryRow {
    Q_GADGET
    Q_PROPERTY(int rowId MEMBER rowId)
    Q_PROPERTY(QString entryId MEMBER entryId)
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString value MEMBER value)

public:
    int rowId = 0;
    QString entryId;
    QString key;
    QString value;
    bool operator==(const EditEntryRow &) const = default;
};

/// @brief `EditViewState`. The page that owns it sets `isMap` and `items`
/// (a list of texts, or a map as a list of [key, value] pairs) as it is
/// made; the entries are copied when it completes. Nothing is saved here:
/// `result()` is what the page hands back when it closes.
class EditViewState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool isMap READ isMap WRITE setIsMap NOTIFY entriesChanged)
    Q_PROPERTY(QVariant items READ items WRITE setItems NOTIFY entriesChanged)
    /// The working entries: texts, or [key, value] pairs.
    Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged)
    Q_PROPERTY(QStringList ids READ ids NOTIFY entriesChanged)
    /// The working entries as rows that move rather than reset, so a
    /// focused row keeps its focus through a reorder.
    Q_PROPERTY(QAbstractItemModel *model READ model CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY entriesChanged)
    /// The working entries differ from the ones the page started with.
    Q_PROPERTY(bool hasChanges READ hasChanges NOTIFY entriesChanged)
    Q_PROPERTY(QStringList selection READ selection NOTIFY selectionChanged)
    /// Notified only when it flips: the page's actions are rebuilt on it,
    /// and a rebuild under the pointer or the keyboard loses the press.
    Q_PROPERTY(bool selecting READ selecting NOTIFY selectingChanged)
    Q_PROPERTY(bool dragBack READ dragBack NOTIFY dragBackChanged)
    Q_PROPERTY(QString selectionKey READ selectionKey CONSTANT)

public:
    explicit EditViewState(QObject *parent = nullptr);
    ~EditViewState() override;

    void classBegin() override;
    void componentComplete() override;

    /// For C++ users: the container holding the selection.
    void setContainer(ProviderContainer *container);

    [[nodiscard]] bool isMap() const { return isMap_; }
    void setIsMap(bool isMap);
    [[nodiscard]] QVariant items() const { return items_; }
    void setItems(const QVariant &items);

    [[nodiscard]] QVariantList entries() const;
    [[nodiscard]] QStringList ids() const;
    [[nodiscard]] KeyedListModelBase *model() const { return model_; }
    [[nodiscard]] int count() const { return static_cast<int>(entries_.size()); }
    [[nodiscard]] const QList<EditEntry> &workingEntries() const { return entries_; }
    [[nodiscard]] bool hasChanges() const { return entries_ != initialEntries_; }
    [[nodiscard]] QStringList selection() const;
    [[nodiscard]] bool selecting() const { return !selectionSet().isEmpty(); }
    [[nodiscard]] bool dragBack() const { return dragBack_; }
    [[nodiscard]] QString selectionKey() const { return selectionKey_; }

    /// The page's result: the working list, or the map in working order.
    Q_INVOKABLE QVariant result() const;
    /// Hands the route of `page` the result function when it is a drag-back
    /// route (a drag then closes the page with the result too).
    Q_INVOKABLE void attach(QQuickItem *page);
    /// Back: with a selection it is cleared and the page stays (false);
    /// otherwise the page may close (true).
    Q_INVOKABLE bool back();

    Q_INVOKABLE bool isSelected(const QString &id) const { return selectionSet().contains(id); }
    /// `_handleSelected`.
    Q_INVOKABLE void toggleSelected(const QString &id);
    /// `_handleSelectAll`: all, or none when all are selected already.
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void clearSelection();
    /// Drops the selected entries and clears the selection.
    Q_INVOKABLE void deleteSelected();
    /// The working entries become the starting ones again.
    Q_INVOKABLE void reset();
    /// `_handleReorder`.
    Q_INVOKABLE void reorder(int oldIndex, int newIndex);
    /// Appends texts (list) or [key, value] pairs (map).
    Q_INVOKABLE void append(const QVariant &added);
    /// Replaces every entry whose id is `id` by the one given (a text, or a
    /// [key, value] pair), in place.
    Q_INVOKABLE void replace(const QString &id, const QVariant &entry);

    /// The questions before a destructive step, through the dialogs; the
    /// step runs when the answer is yes and the page is still there.
    Q_INVOKABLE void askDelete(const QString &title);
    Q_INVOKABLE void askReset();

signals:
    void entriesChanged();
    void selectionChanged();
    void selectingChanged();
    void dragBackChanged();

private:
    [[nodiscard]] QSet<QString> selectionSet() const;
    void storeSelection(const QSet<QString> &selection);
    void noteSelectionChange();
    [[nodiscard]] std::optional<EditEntry> entryOf(const QVariant &value) const;
    /// Fresh row identities for `count` new entries.
    [[nodiscard]] QList<int> newRowIds(qsizetype count);
    /// `rowIds` names each entry's row, one for one.
    void setEntries(QList<EditEntry> entries, QList<int> rowIds);

    bool isMap_ = false;
    bool complete_ = false;
    bool dragBack_ = false;
    bool selecting_ = false;
    QVariant items_;
    QList<EditEntry> entries_;
    QList<EditEntry> initialEntries_;
    // The rows are keyed by these rather than by the texts: a stored list may
    // repeat a text (an older or hand-edited settings file, an imported
    // profile), and an edited row keeps its place and its focus.
    QList<int> rowIds_;
    QList<int> initialRowIds_;
    int nextRowId_ = 1;
    QString selectionKey_;
    KeyedListModel<EditEntryRow, int> *model_;
    ProviderContainer *container_ = nullptr;
    ProviderSubscription selectionWatch_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tovrin
