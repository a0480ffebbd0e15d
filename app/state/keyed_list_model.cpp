/*
 * Serves rows to views through one numbering, which data(), roleNames() and changedRoles() must
 * share: recordRole is the whole row, and the gadget's property i is recordRole + 1 + i.
 */
#include "state/keyed_list_model.h"

#include <QMetaProperty>

namespace tovrin {

// Only a reference to `gadget` is kept, so it must outlive the model; KeyedListModel passes the
// row type's static one.
KeyedListModelBase::KeyedListModelBase(const QMetaObject &gadget, QObject *parent)
    : QAbstractListModel(parent)
    , gadget_(gadget)
{
}

int KeyedListModelBase::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(size());
}

QVariant KeyedListModelBase::data(const QModelIndex &index, int role) const
{
    // gadgetAt() and recordAt() index the rows unchecked, so a stale or foreign index has to stop
    // here.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    if (role == recordRole) {
        return recordAt(index.row());
    }
    // recordRole + 3 gives property 2; Qt::DisplayRole gives -257 and so an empty value.
    const int property = role - recordRole - 1;
    if (property < 0 || property >= gadget_.propertyCount()) {
        return {};
    }
    return gadget_.property(property).readOnGadget(gadgetAt(index.row()));
}

QHash<int, QByteArray> KeyedListModelBase::roleNames() const
{
    QHash<int, QByteArray> names{{recordRole, QByteArrayLiteral("record")}};
    for (int property = 0; property < gadget_.propertyCount(); ++property) {
        names.insert(recordRole + 1 + property, gadget_.property(property).name());
    }
    return names;
}

QList<int> KeyedListModelBase::changedRoles(const void *before, const void *after) const
{
    // The record role is listed unconditionally, since rows can differ in a field that is no
    // property.
    QList<int> roles{recordRole};
    for (int property = 0; property < gadget_.propertyCount(); ++property) {
        const QMetaProperty read = gadget_.property(property);
        if (read.readOnGadget(before) != read.readOnGadget(after)) {
            roles.append(recordRole + 1 + property);
        }
    }
    return roles;
}

QString KeyedListModelBase::duplicateKeyError(const QString &key, qsizetype first, qsizetype second)
{
    // Rows are numbered from 0.
    return QStringLiteral("the key \"%1\" appears twice in the new list (rows %2 and %3)")
        .arg(key)
        .arg(first)
        .arg(second);
}

} // namespace tovrin
