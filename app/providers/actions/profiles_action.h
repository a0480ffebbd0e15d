#pragma once

#include "base/json.h"
#include "models/profile.h"
#include "providers/actions/action_state.h"
#include "state/provider_container.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

/// The name a proxy decoded from a share link gets: its trimmed "name";
/// when that is empty or only a minus sign with digits ("-2"), its
/// "server", or its "type" when it has no server.
[[nodiscard]] QString linkProxyName(const Json &proxy);

/// @brief How profiles enter, change and leave: from a subscription URL or
/// share links, by download, by the automatic update, by deletion with the
/// core's cached effects, and the user's proxy choice per group.
///
/// Every change goes through the live profile list; a download re-reads the
/// stored profile afterwards, so only the downloaded fields are taken over
/// and changes made meanwhile survive.
class ProfilesAction : public Notifier<ActionState> {
public:
    using Download = std::function<QCoro::Task<Profile>(Profile)>;

    ActionState build() override { return {}; }

    /// Shows the profiles page and stores a profile built from the link
    /// (share link or subscription URL); a failure is shown under "Add
    /// profile" and nothing is stored.
    QCoro::Task<void> addProfileFromLink(QString link);
    /// Stores the profile; it becomes current when none is.
    void putProfile(const Profile &profile);
    /// Stores the profile, downloads and validates its file, takes over the
    /// download's label (when the stored one is blank), update time and
    /// usage, and re-applies what uses it.
    QCoro::Task<void> updateProfile(Profile profile, bool showLoading = false);
    /// Updates, one after the other, every URL profile that is due; a
    /// failure is logged and the next goes on.
    QCoro::Task<void> autoUpdateProfiles();
    /// Removes the profile, its file and its core effects; moves the current
    /// profile to the first one left, or stops the proxy when none is left.
    QCoro::Task<void> deleteProfile(std::int64_t id);
    /// Deletes the profile's file and asks the core to drop what it keeps
    /// for it. Core failures are only logged.
    QCoro::Task<void> clearEffect(std::int64_t id);
    /// Records the proxy as the group's selection in the current profile;
    /// writes nothing when it is stored already.
    void updateCurrentSelectedMap(const QString &groupName, const QString &proxyName);

    /// The profile whose file lists the proxies of the share links, each
    /// with a name no other has. Throws MessageException when a link gives
    /// no proxy.
    QCoro::Task<Profile> fromShareLinks(Profile profile, QStringList links);
    /// Runs the download; when the file needs an age secret key, asks for
    /// one once and runs it again with it.
    QCoro::Task<Profile> withAgeSecretKey(Profile profile, Download download);
    /// The subscription downloaded and validated by the core.
    QCoro::Task<Profile> download(Profile profile);

private:
    void showProfiles();
    QCoro::Task<void> updateSteps(Profile profile);
    [[nodiscard]] std::optional<Profile> currentProfile();

    // Gone with this action: a download or a core answer may complete after
    // the container has let it go, and what resumes then must not touch it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

/// Kept for the whole run.
extern const NotifierProvider<ProfilesAction> profilesActionProvider;

} // namespace tovrin
