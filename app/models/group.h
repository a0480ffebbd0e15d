#pragma once

#include "base/json.h"
#include "enum/enum.h"
#include "models/proxy.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tovrin {

/// @brief One proxy group as the core reports it, with its members.
struct Group {
    GroupType type = GroupType::Selector;
    /// The members in the order reported.
    QList<Proxy> all;
    /// The member the core has chosen now.
    std::optional<QString> now;
    std::optional<bool> hidden;
    std::optional<QString> testUrl;
    QString icon;
    /// Unique among the groups of one report.
    QString name;

    bool operator==(const Group &) const = default;
    [[nodiscard]] size_t hash() const;
    [[nodiscard]] QString toString() const;

    /// Strict: a missing or mistyped "type" or "name", an unknown type word,
    /// an "all" that is not a list of member maps or a field of the wrong
    /// kind makes the whole reading fail with JsonTypeError, whose path names
    /// the member ("all[2].type").
    static Group fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;

    /// The member that counts as selected, given the user's stored choice
    /// `proposed` (empty when there is none). May be empty.
    [[nodiscard]] QString getCurrentSelectedName(const QString &proposed) const;

private:
    [[nodiscard]] bool isMember(const QString &memberName) const;
};

/// Whether a member's name is a subscription's notice (remaining traffic,
/// expiry, next reset, web site) rather than a server: such members are
/// never offered for choosing.
[[nodiscard]] bool isInformationalNode(const QString &name);

/// The members of the group that are servers, in order: every screen that
/// offers a group's servers (the server list, the tray) shows these.
[[nodiscard]] QList<Proxy> serverMembers(const Group &group);

/// @brief An immutable list of groups that finds a group by name.
///
/// The name index is built once, when the list is made, and shared by every
/// copy; since nothing can change the list afterwards it never goes stale.
/// A later group with the same name shadows an earlier one.
class GroupList {
public:
    GroupList();
    explicit GroupList(QList<Group> groups);

    [[nodiscard]] const QList<Group> &groups() const { return data_->groups; }
    [[nodiscard]] qsizetype size() const { return data_->groups.size(); }
    [[nodiscard]] bool isEmpty() const { return data_->groups.isEmpty(); }
    [[nodiscard]] const Group &at(qsizetype i) const { return data_->groups.at(i); }
    [[nodiscard]] auto begin() const { return data_->groups.cbegin(); }
    [[nodiscard]] auto end() const { return data_->groups.cend(); }

    /// The group of that name, or null; valid while any copy of this list lives.
    [[nodiscard]] const Group *getGroup(const QString &name) const;

    /// Same groups in the same order.
    bool operator==(const GroupList &other) const
    {
        return data_ == other.data_ || data_->groups == other.data_->groups;
    }

private:
    struct Data {
        QList<Group> groups;
        QHash<QString, qsizetype> indexByName;
    };
    std::shared_ptr<const Data> data_;
};

} // namespace tovrin

template <> struct std::hash<tovrin::Group> {
    size_t operator()(const tovrin::Group &group) const noexcept { return group.hash(); }
};
