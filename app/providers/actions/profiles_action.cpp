/*
 * Adds, updates, selects for and deletes profiles, keeping the profile list, the files on disk,
 * the core and the current profile id in step. A new profile comes from a share link, decoded by
 * the core and written as YAML, or from a URL download that may ask for an age key. Updates
 * download first and then merge into the entry listed at that moment. Since the list can change
 * and the action can go away during a wait, methods that go on to use the action check a weak
 * alive flag and mounted() first.
 */
#include "providers/actions/profiles_action.h"

#include "base/common_print.h"
#include "base/message_exception.h"
#include "base/string_ext.h"
#include "common/config/config_builder.h"
#include "common/dialogs/dialog.h"
#include "common/files/app_path.h"
#include "common/net/profile_files.h"
#include "core/records/age_secret_key_required_exception.h"
#include "database/profile_list.h"
#include "l10n/app_localizations.h"
#include "providers/actions/ports.h"
#include "providers/actions/updating_action.h"
#include "providers/app.h"
#include "providers/app_path.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/seams/global_state.h"
#include "providers/seams/root_navigator.h"
#include "providers/setup.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <exception>
#include <stdexcept>
#include <utility>

namespace tovrin {

const NotifierProvider<ProfilesAction> profilesActionProvider(QStringLiteral("profilesActionProvider"));

namespace {

/// Names the core gives its own policies; a decoded proxy never takes one.
const QStringList kReservedProxyNames{QStringLiteral("DIRECT"), QStringLiteral("REJECT"), QStringLiteral("REJECT-DROP"),
    QStringLiteral("COMPATIBLE"), QStringLiteral("PASS"), QStringLiteral("PASS-RULE"), QStringLiteral("GLOBAL")};

/// `_unnamedLinkPattern`: no name, or only a minus sign and digits, which
/// some links carry where the name should be.
const QRegularExpression &unnamedLinkPattern()
{
    // Matches "" and "-123", but not "123" or "HK-1", which count as real names.
    static const QRegularExpression pattern(QStringLiteral("^(-\\d+)?$"));
    return pattern;
}

QString linkEntryText(const Json &proxy, const char *key)
{
    if (!proxy.is_object()) {
        return {};
    }
    const auto found = proxy.find(key);
    if (found == proxy.end() || found->is_null()) {
        return {};
    }
    if (found->is_string()) {
        return QString::fromStdString(found->get<std::string>());
    }
    return toJsonText(*found);
}

/// The first free name among name, name-01, name-02, ...
QString freeLinkProxyName(const QString &name, const QSet<QString> &used)
{
    QString candidate = name;
    for (int counter = 1; used.contains(candidate); ++counter) {
        // Two is a minimum width: with "HK" taken the next names are "HK-01" and "HK-02", and
        // after "HK-99" comes "HK-100".
        candidate = name + QLatin1Char('-') + QStringLiteral("%1").arg(counter, 2, 10, QLatin1Char('0'));
    }
    return candidate;
}

/// Started without waiting: a failure only reaches the log.
QCoro::Task<> logApplyFailure(QCoro::Task<void> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (...) {
        commonPrint.log(what + compactError(std::current_exception()));
    }
}

} // namespace

QString linkProxyName(const Json &proxy)
{
    const QString name = linkEntryText(proxy, "name").trimmed();
    if (!unnamedLinkPattern().match(name).hasMatch()) {
        return name;
    }
    const QString server = linkEntryText(proxy, "server");
    // A server that is present and not null wins even if its text is empty; the type is used only
    // when there is no server. The contains test has to come first, because the lookup by key on a
    // const object needs an existing key.
    if (proxy.is_object() && proxy.contains("server") && !proxy["server"].is_null()) {
        return server;
    }
    return linkEntryText(proxy, "type");
}

void ProfilesAction::showProfiles()
{
    RootNavigator *navigator = ref().read(rootNavigatorProvider);
    // There may be no navigator, in which case only the page label changes.
    if (navigator != nullptr && navigator->canPop()) {
        navigator->popToFirst();
    }
    ref().notifier(currentPageLabelProvider).set(PageLabel::profiles);
}

QCoro::Task<void> ProfilesAction::addProfileFromLink(QString link)
{
    showProfiles();
    const std::weak_ptr<bool> alive = alive_;
    GlobalState *global = ref().read(globalStateProvider);
    const QString text = link;
    // This lambda returns the tasks of other methods and does not await them, so it is no
    // coroutine itself and its captures need not outlive the call.
    std::function<QCoro::Task<Profile>()> building = [this, text]() -> QCoro::Task<Profile> {
        if (StringExtension::isShareLink(text)) {
            return fromShareLinks(Profile::normal(), QStringList{text});
        }
        return withAgeSecretKey(
            Profile::normal(std::nullopt, text), [this](Profile profile) { return download(profile); });
    };
    LoadingRunOptions options;
    options.title = currentAppLocalizations().addProfile();
    QCoro::Task<std::optional<Profile>> running = global->loadingRun<Profile>(building, LoadingTag::profiles, options);
    const std::optional<Profile> built = co_await std::move(running);
    // The flag is tested before mounted(), because mounted() is a call on this object, which may
    // be gone after the wait. When the loading run returns no profile, nothing is stored.
    if (built && !alive.expired() && mounted()) {
        putProfile(*built);
    }
}

QCoro::Task<Profile> ProfilesAction::fromShareLinks(Profile profile, QStringList links)
{
    // The core and the paths are fetched before the first wait, so the steps after it need not go
    // back to the container.
    CoreController *core = ref().read(coreHandlerProvider);
    AppPath *paths = ref().read(appPathProvider);
    const QStringList given = links;
    QCoro::Task<QList<QList<Json>>> decoding = core->decodeShareLinks(given);
    const QList<QList<Json>> decoded = co_await std::move(decoding);

    // Starting from the reserved names means a proxy called "DIRECT" becomes "DIRECT-01". Names
    // given out below are added, so two links that both say "HK" yield "HK" and "HK-01".
    QSet<QString> used(kReservedProxyNames.begin(), kReservedProxyNames.end());
    Json proxies = Json::array();
    QString firstName;
    qsizetype count = 0;
    for (qsizetype i = 0; i < given.size(); ++i) {
        // value() gives an empty list for an index past the end, so an answer shorter than the
        // list of links is reported like a link without proxies. One such link fails the whole
        // call before any file is written.
        const QList<Json> list = decoded.value(i);
        if (list.isEmpty()) {
            const AppLocalizations &l10n = currentAppLocalizations();
            throw MessageException(given.size() == 1 ? l10n.shareLinksInvalid() : l10n.shareLinkUnreadable(given[i]));
        }
        for (const Json &proxy : list) {
            const QString name = freeLinkProxyName(linkProxyName(proxy), used);
            used.insert(name);
            // An entry that is no object is replaced by an empty one, since a name can be set by
            // key only on an object.
            Json named = proxy.is_object() ? proxy : Json::object();
            named["name"] = name.toStdString();
            proxies.push_back(std::move(named));
            if (count == 0) {
                firstName = name;
            }
            ++count;
        }
    }
    const QString label = count == 1 ? firstName : currentAppLocalizations().proxiesProfileLabel(firstName, count);
    // Built outside the await: g++ 12 cannot keep a literal key of an
    // initializer list alive across a suspension ("array used as initializer").
    Json document = Json::object();
    document["proxies"] = std::move(proxies);
    QCoro::Task<QByteArray> encoding = encodeYamlTask(std::move(document));
    const QByteArray yaml = co_await std::move(encoding);
    Profile labelled = profile;
    // The profile's own label is offered first, the one made from the proxies second.
    labelled.label = StringNullExt::takeFirstValid(profile.label, {label});
    // The second argument, the age key, is ignored: the text was just generated here in plain
    // YAML.
    ProfileValidator validate = [core](QString path, QString) { return core->validateConfig(path); };
    QCoro::Task<Profile> saving = ProfileExtension::saveFile(labelled, yaml, validate, *paths);
    Profile saved = co_await std::move(saving);
    co_return saved;
}

QCoro::Task<Profile> ProfilesAction::withAgeSecretKey(Profile profile, Download download)
{
    const Profile first = profile;
    const Download run = download;
    // The error is kept in a variable because C++ forbids co_await inside a catch handler, and the
    // dialog has to be awaited.
    std::exception_ptr firstError;
    try {
        QCoro::Task<Profile> downloading = run(first);
        Profile downloaded = co_await std::move(downloading);
        co_return downloaded;
    } catch (const AgeSecretKeyRequiredException &) {
        firstError = std::current_exception();
    }
    const std::optional<QString> entered = co_await dialogs.showAgeSecretKeyInput();
    // Cancelling the dialog or entering only blanks brings back the first error, so the caller
    // learns that a key was required.
    if (!entered || entered->trimmed().isEmpty()) {
        std::rethrow_exception(firstError);
    }
    Profile keyed = first;
    keyed.ageSecretKey = entered->trimmed();
    // The second attempt runs outside the try block: if this key fails too, the exception goes to
    // the caller and the dialog is not shown again.
    QCoro::Task<Profile> downloading = run(keyed);
    Profile downloaded = co_await std::move(downloading);
    co_return downloaded;
}

QCoro::Task<Profile> ProfilesAction::download(Profile profile)
{
    CoreController *core = ref().read(coreHandlerProvider);
    AppPath *paths = ref().read(appPathProvider);
    const Profile given = profile;
    // Unlike the share-link path, this check passes the age key on to the core along with the file
    // path.
    ProfileValidator validate
        = [core](QString path, QString ageSecretKey) { return core->validateProfile(path, ageSecretKey); };
    QCoro::Task<Profile> updating = ProfileExtension::update(given, validate, request(), *paths);
    Profile updated = co_await std::move(updating);
    co_return updated;
}

void ProfilesAction::putProfile(const Profile &profile)
{
    ref().notifier(profilesProvider).put(profile);
    CurrentProfileId &current = ref().notifier(currentProfileIdProvider);
    // The first profile added becomes current by itself; a later one leaves the current choice
    // alone.
    if (!current.state()) {
        current.set(profile.id);
    }
}

QCoro::Task<void> ProfilesAction::updateProfile(Profile profile, bool showLoading)
{
    const Profile given = profile;
    const QString key = ProfileExtension::updatingKey(given);
    const std::weak_ptr<bool> alive = alive_;
    std::optional<int> token;
    if (showLoading) {
        token = ref().notifier(updatingKeysProvider).start(key, UpdatingScope::local);
    }
    std::exception_ptr error;
    try {
        QCoro::Task<void> steps = updateSteps(given);
        co_await std::move(steps);
    } catch (...) {
        // Held back until the updating key has been stopped, so that a failed update does not
        // leave the key running.
        error = std::current_exception();
    }
    // The token is empty when showLoading is false; then no key was started and none is stopped.
    if (token && !alive.expired() && mounted()) {
        ref().notifier(updatingKeysProvider).stop(key, *token);
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

QCoro::Task<void> ProfilesAction::updateSteps(Profile profile)
{
    const Profile given = profile;
    const std::weak_ptr<bool> alive = alive_;
    // Stores the caller's version before the download, so edits made to the profile are kept even
    // if the download fails.
    ref().notifier(profilesProvider).put(given);
    QCoro::Task<Profile> downloading = download(given);
    const Profile downloaded = co_await std::move(downloading);
    if (alive.expired() || !mounted()) {
        co_return;
    }
    Profiles &profiles = ref().notifier(profilesProvider);
    const std::optional<Profile> listed = ProfilesExt::getProfile(profiles.state(), given.id);
    if (!listed) {
        // Deleted during the download: the file it just wrote goes too.
        QCoro::Task<void> clearing = clearEffect(given.id);
        co_await std::move(clearing);
        co_return;
    }
    // Built on the entry as listed now, not on the one passed in, so changes made during the
    // download survive. The download supplies the update date and the subscription info, and the
    // label only where the listed one is blank.
    Profile merged = *listed;
    if (merged.label.trimmed().isEmpty()) {
        merged.label = downloaded.label;
    }
    merged.lastUpdateDate = downloaded.lastUpdateDate;
    merged.subscriptionInfo = downloaded.subscriptionInfo;
    profiles.put(merged);
    // With no current profile the comparison is false and the path below is taken.
    if (ref().read(currentProfileIdProvider) == given.id) {
        ref().read(setupActionPortProvider)->applyProfileDebounce();
        co_return;
    }
    // The updated profile is not the current one, but a current custom profile may use it as a
    // proxy provider under its displayed label, so that label is what gets looked up.
    const QSet<QString> names{ProfileExtension::realLabel(profiles.labeled(merged))};
    ClashProvidersActionPort *providers = ref().read(clashProvidersActionPortProvider);
    // Not awaited: the update is finished without it. A QCoro task starts at once and runs on
    // after its handle is dropped, and the wrapper logs an exception that would otherwise be lost.
    logApplyFailure(
        providers->applyIfReferenced(ProviderKind::proxy, names, true), QStringLiteral("applyIfReferenced: "));
}

QCoro::Task<void> ProfilesAction::autoUpdateProfiles()
{
    const std::weak_ptr<bool> alive = alive_;
    // Collects ids first, because the list can change during the awaited updates and iterating
    // over it across them would not be sound.
    QList<std::int64_t> ids;
    for (const Profile &profile : ref().read(profilesProvider)) {
        ids.append(profile.id);
    }
    for (const std::int64_t id : ids) {
        if (alive.expired() || !mounted()) {
            co_return;
        }
        // Read again for each id, so a profile deleted or switched to manual updating while an
        // earlier one was downloading is skipped.
        const std::optional<Profile> profile = ProfilesExt::getProfile(ref().read(profilesProvider), id);
        if (!profile || !profile->autoUpdate || profile->type != ProfileType::url) {
            continue;
        }
        if (profile->lastUpdateDate) {
            // Saturating: a stored date at the far end of the range plus the
            // interval is never due rather than long overdue.
            const std::int64_t due = profile->lastUpdateDate->addMicroseconds(profile->autoUpdateDuration.count())
                                         .microsecondsSinceEpoch();
            // A profile updated at 10:00 with an interval of one hour is skipped up to and
            // including 11:00 and updated after that. One without an update date does not get here
            // and is updated at once.
            if (due >= DateTime::now().microsecondsSinceEpoch()) {
                continue;
            }
        }
        std::exception_ptr error;
        try {
            QCoro::Task<void> updating = updateProfile(*profile);
            co_await std::move(updating);
        } catch (...) {
            error = std::current_exception();
        }
        // A failure is logged and the loop moves on, so one unreachable profile does not hold up
        // the others.
        if (error) {
            commonPrint.log(compactError(error));
        }
    }
}

QCoro::Task<void> ProfilesAction::deleteProfile(std::int64_t id)
{
    const std::int64_t profileId = id;
    const std::weak_ptr<bool> alive = alive_;
    QCoro::Task<void> removing = ref().notifier(profilesProvider).del(profileId);
    // The list entry goes first. If that fails, the exception leaves here with the file and the
    // current id untouched.
    co_await std::move(removing);
    if (alive.expired() || !mounted()) {
        co_return;
    }
    QCoro::Task<void> clearing = clearEffect(profileId);
    co_await std::move(clearing);
    if (alive.expired() || !mounted()) {
        co_return;
    }
    CurrentProfileId &current = ref().notifier(currentProfileIdProvider);
    // The rest matters only when the deleted profile was the current one.
    if (current.state() != profileId) {
        co_return;
    }
    // Read after the removal, so the first entry is one that still exists.
    const QList<Profile> left = ref().read(profilesProvider);
    if (!left.isEmpty()) {
        current.set(left.first().id);
        co_return;
    }
    // No profile is left to run, so the selection is cleared and then the proxy is stopped.
    current.set(std::nullopt);
    QCoro::Task<void> stopping = ref().read(setupActionPortProvider)->setRunning(false);
    co_await std::move(stopping);
}

QCoro::Task<void> ProfilesAction::clearEffect(std::int64_t id)
{
    CoreController *core = ref().read(coreHandlerProvider);
    AppPath *paths = ref().read(appPathProvider);
    const std::int64_t profileId = id;
    QCoro::Task<QString> locating = paths->getProfilePath(QString::number(profileId));
    const QString path = co_await std::move(locating);
    QFile file(path);
    // A file that is already missing is fine. One that cannot be removed raises, and the core is
    // then not asked to clear anything.
    if (file.exists() && !file.remove()) {
        throw std::runtime_error(
            QStringLiteral("Cannot delete the profile file %1: %2").arg(path, file.errorString()).toStdString());
    }
    const QString prefix = QStringLiteral("clearEffect(%1) failed: ").arg(profileId);
    std::exception_ptr error;
    try {
        // A failure in the core is logged and not raised, since the profile's file is already gone
        // by now. A non-empty answer is logged as well.
        QCoro::Task<QString> clearing = core->clearEffect(profileId);
        const QString answer = co_await std::move(clearing);
        if (!answer.isEmpty()) {
            commonPrint.log(answer);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        commonPrint.log(prefix + errorText(error));
    }
}

std::optional<Profile> ProfilesAction::currentProfile()
{
    return ref().read(currentProfileProvider);
}

void ProfilesAction::updateCurrentSelectedMap(const QString &groupName, const QString &proxyName)
{
    const std::optional<Profile> current = currentProfile();
    if (!current) {
        return;
    }
    Profile next = *current;
    bool found = false;
    for (auto &entry : next.selectedMap) {
        if (entry.first == groupName) {
            // Choosing the proxy that is already selected returns early, which avoids a pointless
            // write of the profile.
            if (entry.second == proxyName) {
                return;
            }
            entry.second = proxyName;
            found = true;
            break;
        }
    }
    if (!found) {
        // Entries are pairs in a list, so a group is appended only after the loop found no pair
        // for it; this keeps one pair per group. An existing pair is changed in place and keeps
        // its position.
        next.selectedMap.append({groupName, proxyName});
    }
    ref().notifier(profilesProvider).put(next);
}

} // namespace tovrin
