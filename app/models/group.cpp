/*
 * Reads proxy groups from JSON, writes them back, settles which member counts as selected, and
 * looks groups up by name. Group::fromJson builds each member through Proxy::fromJson and fails as
 * a whole on a bad one. GroupList then takes the finished groups and indexes their positions once.
 * Its copies share that data, so lookups need no rebuilding.
 */
#include "models/group.h"

#include "base/json_read.h"
#include "base/secret_text.h"
#include "models/record_hash.h"

#include <QRegularExpression>

namespace tovrin {

bool isInformationalNode(const QString &name)
{
    // Built once, on the first call. The words match anywhere in the name and in any letter case,
    // so "Plan EXPIRE 30d" counts as a notice.
    static const QRegularExpression pattern(
        QStringLiteral("剩余流量|套餐到期|到期时间|过期时间|距离下次重置|官网|expire"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(name).hasMatch();
}

QList<Proxy> serverMembers(const Group &group)
{
    QList<Proxy> servers;
    servers.reserve(group.all.size());
    for (const Proxy &member : group.all) {
        if (!isInformationalNode(member.name)) {
            servers.append(member);
        }
    }
    return servers;
}

size_t Group::hash() const
{
    return hashFields(QStringLiteral("Group"), type, all, now, hidden, testUrl, icon, name);
}

QString Group::toString() const
{
    QStringList members;
    for (const Proxy &proxy : all) {
        members.append(proxy.toString());
    }
    const QString null = QStringLiteral("null");
    // All seven values go into one arg() call, which replaces the markers in a single pass; with
    // chained calls a "%1" inside a proxy name would be taken for a marker. Masking runs on the
    // finished text, so it covers the member texts too.
    return maskedSecretText(
        QStringLiteral("Group(type: %1, all: [%2], now: %3, hidden: %4, testUrl: %5, icon: %6, name: %7)")
            .arg(enumToString(type), members.join(QStringLiteral(", ")), now.value_or(null),
                hidden ? (*hidden ? QStringLiteral("true") : QStringLiteral("false")) : null, testUrl.value_or(null),
                icon, name));
}

Group Group::fromJson(const Json &json)
{
    jr::object(json, "Group");
    Group group;
    const QString typeWord = jr::toString(jr::required(json, "type"), "type");
    // An unknown type word is reported as a JsonTypeError, like the other reading errors, with the
    // offending word in the message.
    try {
        group.type = parseGroupType(typeWord);
    } catch (const UnimplementedError &) {
        throw JsonTypeError("type", "expected a group type, found \"" + typeWord.toStdString() + "\"");
    }
    if (const Json *members = jr::find(json, "all")) {
        if (!members->is_array()) {
            jr::typeError(*members, "a list", "all");
        }
        group.all.reserve(static_cast<qsizetype>(members->size()));
        std::size_t index = 0;
        for (const Json &member : *members) {
            // The index serves only the error path: the third member is read under "all[2]".
            const std::string path = jr::itemPath("all", index++);
            group.all.append(jr::within(path, [&] { return Proxy::fromJson(jr::object(member)); }));
        }
    }
    group.now = jr::optString(json, "now");
    group.hidden = jr::optBool(json, "hidden");
    group.testUrl = jr::optString(json, "testUrl");
    group.icon = jr::stringOr(json, "icon");
    group.name = jr::toString(jr::required(json, "name"), "name");
    return group;
}

Json Group::toJson() const
{
    Json members = Json::array();
    for (const Proxy &proxy : all) {
        members.push_back(proxy.toJson());
    }
    Json json = Json::object();
    json["type"] = toWord(type);
    json["all"] = std::move(members);
    json["now"] = now;
    json["hidden"] = hidden;
    json["testUrl"] = testUrl;
    json["icon"] = icon;
    json["name"] = name;
    return json;
}

// For a group that is not computed, with members A and B and now = A: proposed B gives B, while
// proposed C or an empty text gives A.
QString Group::getCurrentSelectedName(const QString &proposed) const
{
    // The core picks the member of these groups itself; the stored choice
    // only stands in until it has.
    if (GroupTypeExtension::isComputedSelected(type)) {
        return now && !now->isEmpty() ? *now : proposed;
    }
    if (!proposed.isEmpty() && isMember(proposed)) {
        return proposed;
    }
    return now.value_or(QString());
}

bool Group::isMember(const QString &memberName) const
{
    // Without a member list there is nothing to check against, so the stored choice is accepted as
    // it is.
    if (all.isEmpty()) {
        return true;
    }
    return std::any_of(
        all.cbegin(), all.cend(), [&memberName](const Proxy &proxy) { return proxy.name == memberName; });
}

// Delegating means data_ is set here too; the accessors dereference it without a check.
GroupList::GroupList()
    : GroupList(QList<Group>())
{
}

GroupList::GroupList(QList<Group> groups)
{
    auto data = std::make_shared<Data>();
    data->groups = std::move(groups);
    data->indexByName.reserve(data->groups.size());
    for (qsizetype i = 0; i < data->groups.size(); ++i) {
        // insert() replaces an existing entry: names A, B, A leave A at position 2 and B at 1.
        data->indexByName.insert(data->groups.at(i).name, i);
    }
    data_ = std::move(data);
}

const Group *GroupList::getGroup(const QString &name) const
{
    const auto it = data_->indexByName.constFind(name);
    return it == data_->indexByName.cend() ? nullptr : &data_->groups.at(*it);
}

} // namespace tovrin
