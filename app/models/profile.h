#pragma once

#include "base/date_time.h"
#include "base/json.h"
#include "enum/enum.h"
#include "models/profile_overrides.h"
#include "models/subscription_info.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

namespace tovrin {

/// @brief One configuration of the core the user can select: a local file, a
/// subscription URL that is downloaded and refreshed, or a custom profile.
///
/// The record holds the age secret key of an encrypted subscription in the
/// clear (its JSON too); the text form leaves it out so it never reaches a
/// log. Its file and its download live in common/profile_files.h.
struct Profile {
    std::int64_t id = 0;
    ProfileType type = ProfileType::file;
    QString label;
    std::optional<QString> currentGroupName;
    QString url;
    QString ageSecretKey;
    /// When saveFile() last stored the configuration (local time).
    std::optional<DateTime> lastUpdateDate;
    std::chrono::microseconds autoUpdateDuration{0};
    std::optional<SubscriptionInfo> subscriptionInfo;
    bool autoUpdate = true;
    /// Proxy group name to the proxy chosen in it, in stored order.
    QList<std::pair<QString, QString>> selectedMap;
    /// Names of the groups shown unfolded; each name once, in stored order.
    QStringList unfoldSet;
    ExtendType extendType = ExtendType::standard;
    std::optional<std::int64_t> scriptId;
    std::optional<QString> matchTarget;
    std::optional<std::int64_t> order;
    ProfileOverrides overrides;

    bool operator==(const Profile &) const = default;
    [[nodiscard]] size_t hash() const;
    /// "Profile(id: ..., type: ..., ...)": every field but ageSecretKey.
    [[nodiscard]] QString toString() const;

    /// Strict: "id" and "autoUpdateDuration" are required numbers (truncated),
    /// words outside their enumeration, values of the wrong type and a
    /// "lastUpdateDate" that is no date-time throw JsonTypeError; "overrides"
    /// is read tolerantly (damaged entries dropped and logged).
    static Profile fromJson(const Json &json);
    /// All seventeen keys in field order, nulls included.
    [[nodiscard]] Json toJson() const;

    /// A new profile: a url profile when a URL is given, else a file profile;
    /// refreshed once a day.
    static Profile normal(const std::optional<QString> &label = std::nullopt, const QString &url = {});
};

namespace ProfileExtension {

/// The URL's host when the URL is a web URL, else the id.
[[nodiscard]] QString defaultLabel(const Profile &profile);
/// The trimmed label, or the default label when the label is blank.
[[nodiscard]] QString realLabel(const Profile &profile);
/// "profile_<id>": the key of a running download.
[[nodiscard]] QString updatingKey(const Profile &profile);

} // namespace ProfileExtension

namespace ProfilesExt {

/// The first profile with this id; none for no id.
[[nodiscard]] std::optional<Profile> getProfile(const QList<Profile> &profiles, std::optional<std::int64_t> id);
/// A copy whose label no other profile of the list bears: a counter "(n)" is
/// added or raised until it is free; labels never pass 64 characters.
[[nodiscard]] Profile optimizeLabel(const QList<Profile> &profiles, const Profile &profile);

} // namespace ProfilesExt

} // namespace tovrin
