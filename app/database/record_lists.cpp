/*
 * Keeps the scripts and the icon sets as live lists over the database. Each build reads its list
 * through a query on the watched database; each put hands the optimistic base a changed copy of
 * the list together with the write that stores the same record.
 */
#include "database/record_lists.h"

#include "database/conversions.h"
#include "database/daos.h"
#include "database/table_ops.h"

namespace tovrin {

const NotifierProvider<Scripts> scriptsProvider(QStringLiteral("scriptsProvider"), ProviderLifetime::autoDispose);
const NotifierProvider<IconSets> iconSetsProvider(QStringLiteral("iconSetsProvider"));

namespace {

/// A copy with the element of the same id replaced in place, or the record
/// appended.
template <class T> QList<T> replacedOrAppended(const QList<T> &list, const T &record)
{
    QList<T> out = list;
    for (T &item : out) {
        // With ids 4 and 7 in the list, a record 7 takes the second place and a record 9 is added
        // as the third.
        if (item.id == record.id) {
            item = record;
            return out;
        }
    }
    out.append(record);
    return out;
}

// Inside the two classes the name put finds their own member, so the free function is called from
// here. The companion is taken by value and stays in the frame until the write ends.
template <class Companion> QCoro::Task<void> putCompanion(Database *db, Companion companion)
{
    QCoro::Task<std::int64_t> write = put(*db, companion);
    co_await std::move(write);
}

} // namespace

QCoro::Task<QList<Script>> Scripts::build()
{
    database_ = ref().watch(profileDatabaseProvider);
    Query<Script> query = database_->scriptsDao().query();
    QList<Script> list = co_await settled(std::move(query));
    co_return list;
}

void Scripts::put(const Script &script)
{
    Database *db = database_;
    ScriptsCompanion companion = ScriptsCompanionExt::toCompanion(script);
    optimistic(replacedOrAppended(value(), script), [db, companion] { return putCompanion(db, companion); });
}

QCoro::Task<QList<IconSet>> IconSets::build()
{
    database_ = ref().watch(profileDatabaseProvider);
    Query<IconSet> query = database_->iconSetsDao().query();
    QList<IconSet> list = co_await settled(std::move(query));
    co_return list;
}

void IconSets::put(const IconSet &set)
{
    Database *db = database_;
    IconSetsCompanion companion = IconSetsCompanionExt::toCompanion(set);
    optimistic(replacedOrAppended(value(), set), [db, companion] { return putCompanion(db, companion); });
}

} // namespace tovrin
