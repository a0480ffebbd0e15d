#pragma once

// Small builders for the derived-state tests: groups, a profile with
// selections, and a container seeded with them.

#include "database/profile_list.h"
#include "providers/app.h"
#include "providers/config.h"

#include <QList>
#include <QString>

#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace tovrin::test {

/// The settings' test URL and a group's own one in the derived-state tests.
inline const QString appUrl = QStringLiteral("https://app.test/generate_204");
inline const QString groupUrl = QStringLiteral("https://group.test/generate_204");

inline Proxy proxyNamed(const QString &name, const QString &type = QStringLiteral("Shadowsocks"))
{
    Proxy proxy;
    proxy.name = name;
    proxy.type = type;
    return proxy;
}

/// A group of the given members (plain proxies unless named as groups elsewhere).
inline Group group(const QString &name, std::initializer_list<QString> members, GroupType type = GroupType::Selector,
    std::optional<QString> now = std::nullopt, std::optional<bool> hidden = false,
    std::optional<QString> testUrl = std::nullopt)
{
    Group g;
    g.name = name;
    g.type = type;
    for (const QString &member : members) {
        g.all.append(proxyNamed(member));
    }
    g.now = std::move(now);
    g.hidden = hidden;
    g.testUrl = std::move(testUrl);
    return g;
}

/// The current profile, id 1, with these selections.
inline Profile profileWith(QList<std::pair<QString, QString>> selectedMap)
{
    Profile profile;
    profile.id = 1;
    profile.label = QStringLiteral("Current");
    profile.selectedMap = std::move(selectedMap);
    return profile;
}

/// A container with the groups, one current profile holding the selections
/// and the settings given (defaults otherwise); nothing touches a database.
struct SeededState {
    QList<Group> groups;
    QList<std::pair<QString, QString>> selectedMap;
    Config config;
    bool withProfile = true;
    std::vector<BuildOverride> extra;

    [[nodiscard]] std::vector<BuildOverride> overrides() const
    {
        Config seeded = config;
        seeded.currentProfileId = withProfile ? std::optional<std::int64_t>(1) : std::nullopt;
        std::vector<BuildOverride> list = buildConfigOverrides(seeded);
        list.push_back(groupsProvider.overrideWithBuild(groups));
        list.push_back(profilesProvider.overrideWithBuild(
            withProfile ? QList<Profile>{profileWith(selectedMap)} : QList<Profile>{}));
        list.insert(list.end(), extra.begin(), extra.end());
        return list;
    }
};

/// Selects another proxy in a group of the current profile.
inline void select(ProviderContainer &container, const QString &group, const QString &proxy)
{
    auto &profiles = container.notifier(profilesProvider);
    QList<Profile> list = profiles.state();
    auto &map = list.first().selectedMap;
    bool replaced = false;
    for (auto &entry : map) {
        if (entry.first == group) {
            entry.second = proxy;
            replaced = true;
        }
    }
    if (!replaced) {
        map.append({group, proxy});
    }
    profiles.setState(list);
}

/// Counts how often a provider notifies while it is listened to.
template <typename P> struct Watched {
    Watched(ProviderContainer &container, const P &provider)
    {
        subscription = container.listen(provider, [this](const typename P::Value &value) {
            ++changes;
            last = value;
        });
        last = container.read(provider);
    }
    ProviderSubscription subscription;
    int changes = 0;
    std::optional<typename P::Value> last;
};

} // namespace tovrin::test
