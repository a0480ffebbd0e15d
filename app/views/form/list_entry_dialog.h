#pragma once

// @brief The dialog that adds entries to a list of texts or edits one of
// them, opened through the kit's overlays.

#include "views/form/entry_dialog.h"

#include <QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tovrin {

/// A caller's check of one value: a message rejects it.
using ListEntryValidator = std::function<std::optional<QString>(const QString &)>;

/// The single text's checks, in this order: the length, an empty text, more
/// than one value, a value the list holds already (unless it is the one
/// being edited), then the caller's own.
[[nodiscard]] std::function<std::optional<QString>(const std::optional<QString> &)> listEntryValidator(
    const QStringList &items, const std::optional<QString> &oldValue, int maxLength,
    const ListEntryValidator &validator);

/// The dialog of `showListEntryDialog`: batch input only when adding.
[[nodiscard]] EntryDialogSetup<QString> listEntryDialogSetup(const QStringList &items,
    const std::optional<QString> &oldValue, int maxLength, const ListEntryValidator &validator,
    const QString &batchLabel);

/// Shows the dialog through the kit's overlays of `context`; `done(result)`
/// runs once it closes, with undefined when dismissed. The dialog becomes
/// the shown view's own.
void showEntryDialog(QQuickItem *context, EntryDialog *dialog, const QJSValue &done);

/// The texts to add (or the one edited text), or none when dismissed.
[[nodiscard]] QCoro::Task<std::optional<QStringList>> showListEntryDialog(QQuickItem *context, QStringList items,
    std::optional<QString> oldValue, int maxLength, ListEntryValidator validator, QString batchLabel);

/// @brief The list entry dialog for QML: `ListEntryDialogs.show(context,
/// {items, oldValue, maxLength, validator, batchLabel}, done)`, where
/// `oldValue` undefined or null adds, `validator(value)` answers a message
/// or null, and `done(texts)` gets the texts, or undefined when dismissed.
/// `create(options)` makes the dialog without showing it.
class ListEntryDialogs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE static tovrin::EntryDialog *create(const QJSValue &options);
    Q_INVOKABLE static void show(QQuickItem *context, const QJSValue &options, const QJSValue &done);
};

} // namespace tovrin
