/*
 * Makes a snapshot of proxy groups for comparison; of() takes the list by value, so blanking the
 * selections leaves the caller's list as it was.
 */
#include "models/groups_state.h"

#include "models/record_hash.h"
#include "models/record_text.h"

namespace tovrin {

GroupsState GroupsState::of(QList<Group> groups)
{
    for (Group &group : groups) {
        // An empty text rather than an empty optional; groups with and without a selection must
        // end up equal.
        group.now = QString();
        for (Proxy &member : group.all) {
            member.now = QString();
        }
    }
    return GroupsState{std::move(groups)};
}

std::size_t GroupsState::hash() const
{
    return hashFields(value);
}

QString GroupsState::toString() const
{
    QStringList groups;
    for (const Group &group : value) {
        groups.append(group.toString());
    }
    return RecordText("GroupsState").field("value", groups).str();
}

} // namespace tovrin
